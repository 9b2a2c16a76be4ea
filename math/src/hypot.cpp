// kelvo_hypot: hypot for double, computed in double.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL double kelvo_hypot(double x, double y) noexcept
{
    return kelvo::math::detail::c_hypot<double>(x, y);
}
