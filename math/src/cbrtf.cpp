// kelvo_cbrtf: cube root for float, evaluated in double.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL float kelvo_cbrtf(float x) noexcept
{
    return kelvo::math::detail::c_cbrt<float>(x);
}
