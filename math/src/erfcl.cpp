// kelvo_erfcl: erfc for long double, with the 64-bit approximations.
#include "c_wrappers_erf_gamma.hpp"

extern "C" KELVO_MATH_DECL KELVO_MATH_INLINE_ALL long double kelvo_erfcl(long double x) noexcept
{
    return kelvo::math::detail::c_erfc<long double>(x);
}
