// kelvo_tgamma: tgamma for double, evaluated in long double with lanczos17m64.
#include "c_wrappers_erf_gamma.hpp"

extern "C" KELVO_MATH_DECL KELVO_MATH_INLINE_ALL double kelvo_tgamma(double x) noexcept
{
    return kelvo::math::detail::c_tgamma<double>(x);
}
