// kelvo_lgammal: lgamma for long double, with lanczos17m64.
#include "c_wrappers_erf_gamma.hpp"

extern "C" KELVO_MATH_DECL KELVO_MATH_INLINE_ALL long double kelvo_lgammal(long double x) noexcept
{
    return kelvo::math::detail::c_lgamma<long double>(x);
}
