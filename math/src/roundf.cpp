// kelvo_roundf: round for float, halfway cases away from zero.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL float kelvo_roundf(float x) noexcept
{
    return kelvo::math::detail::c_round<float>(x);
}
