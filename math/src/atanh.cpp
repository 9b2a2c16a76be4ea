// kelvo_atanh: atanh for double, evaluated in long double.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL double kelvo_atanh(double x) noexcept
{
    return kelvo::math::detail::c_atanh<double>(x);
}
