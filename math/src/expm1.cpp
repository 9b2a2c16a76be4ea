// kelvo_expm1: expm1 for double, evaluated in long double with the 53-bit set.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL double kelvo_expm1(double x) noexcept
{
    return kelvo::math::detail::c_expm1<double>(x);
}
