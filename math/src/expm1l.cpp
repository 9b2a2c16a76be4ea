// kelvo_expm1l: expm1 for long double, evaluated in long double with the 64-bit set.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL long double kelvo_expm1l(long double x) noexcept
{
    return kelvo::math::detail::c_expm1<long double>(x);
}
