// kelvo_asinhf: asinh for float, evaluated in double.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL float kelvo_asinhf(float x) noexcept
{
    return kelvo::math::detail::c_asinh<float>(x);
}
