// kelvo_truncf: trunc for float, toward zero.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL float kelvo_truncf(float x) noexcept
{
    return kelvo::math::detail::c_trunc<float>(x);
}
