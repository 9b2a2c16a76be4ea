// kelvo_hypotl: hypot for long double, computed in long double.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL long double kelvo_hypotl(long double x, long double y) noexcept
{
    return kelvo::math::detail::c_hypot<long double>(x, y);
}
