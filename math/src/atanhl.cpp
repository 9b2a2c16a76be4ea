// kelvo_atanhl: atanh for long double, evaluated in long double.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL long double kelvo_atanhl(long double x) noexcept
{
    return kelvo::math::detail::c_atanh<long double>(x);
}
