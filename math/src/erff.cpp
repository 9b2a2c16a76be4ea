// kelvo_erff: erf for float, evaluated in double with the 53-bit approximations.
#include "c_wrappers_erf_gamma.hpp"

extern "C" KELVO_MATH_DECL KELVO_MATH_INLINE_ALL float kelvo_erff(float x) noexcept
{
    return kelvo::math::detail::c_erf<float>(x);
}
