// kelvo_acosh: acosh for double, evaluated in long double.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL double kelvo_acosh(double x) noexcept
{
    return kelvo::math::detail::c_acosh<double>(x);
}
