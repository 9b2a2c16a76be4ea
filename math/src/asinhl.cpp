// kelvo_asinhl: asinh for long double, evaluated in long double.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL KELVO_MATH_INLINE_ALL long double kelvo_asinhl(long double x) noexcept
{
    return kelvo::math::detail::c_asinh<long double>(x);
}
