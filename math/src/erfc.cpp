// kelvo_erfc: erfc for double, evaluated in long double with the 53-bit approximations.
#include "c_wrappers_erf_gamma.hpp"

extern "C" KELVO_MATH_DECL KELVO_MATH_INLINE_ALL double kelvo_erfc(double x) noexcept
{
    return kelvo::math::detail::c_erfc<double>(x);
}
