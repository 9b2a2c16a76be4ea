// kelvo_acoshl: acosh for long double, evaluated in long double.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL long double kelvo_acoshl(long double x) noexcept
{
    return kelvo::math::detail::c_acosh<long double>(x);
}
