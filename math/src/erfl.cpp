// kelvo_erfl: erf for long double, with the 64-bit approximations.
#include "c_wrappers_erf_gamma.hpp"

extern "C" KELVO_MATH_DECL KELVO_MATH_INLINE_ALL long double kelvo_erfl(long double x) noexcept
{
    return kelvo::math::detail::c_erf<long double>(x);
}
