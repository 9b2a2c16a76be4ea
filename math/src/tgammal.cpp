// kelvo_tgammal: tgamma for long double, with lanczos17m64.
#include "c_wrappers_erf_gamma.hpp"

extern "C" KELVO_MATH_DECL KELVO_MATH_INLINE_ALL long double kelvo_tgammal(long double x) noexcept
{
    return kelvo::math::detail::c_tgamma<long double>(x);
}
