// kelvo_cbrtl: cube root for long double, evaluated in long double.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL long double kelvo_cbrtl(long double x) noexcept
{
    return kelvo::math::detail::c_cbrt<long double>(x);
}
