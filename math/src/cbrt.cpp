// kelvo_cbrt: cube root for double, evaluated in long double.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL double kelvo_cbrt(double x) noexcept
{
    return kelvo::math::detail::c_cbrt<double>(x);
}
