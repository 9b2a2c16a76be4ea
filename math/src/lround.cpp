// kelvo_lround: round for double into a saturated long.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL long kelvo_lround(double x) noexcept
{
    return kelvo::math::detail::c_lround<long>(x);
}
