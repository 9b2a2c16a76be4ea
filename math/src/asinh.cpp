// kelvo_asinh: asinh for double, evaluated in long double.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL KELVO_MATH_INLINE_ALL double kelvo_asinh(double x) noexcept
{
    return kelvo::math::detail::c_asinh<double>(x);
}
