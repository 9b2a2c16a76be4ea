// kelvo_round: round for double, halfway cases away from zero.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL double kelvo_round(double x) noexcept
{
    return kelvo::math::detail::c_round<double>(x);
}
