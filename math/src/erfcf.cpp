// kelvo_erfcf: erfc for float, evaluated in double with the 53-bit approximations.
#include "c_wrappers_erf_gamma.hpp"

extern "C" KELVO_MATH_DECL KELVO_MATH_INLINE_ALL float kelvo_erfcf(float x) noexcept
{
    return kelvo::math::detail::c_erfc<float>(x);
}
