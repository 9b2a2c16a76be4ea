// kelvo_tgammaf: tgamma for float, evaluated in double with lanczos13m53.
#include "c_wrappers_erf_gamma.hpp"

extern "C" KELVO_MATH_DECL float kelvo_tgammaf(float x) noexcept
{
    return kelvo::math::detail::c_tgamma<float>(x);
}
