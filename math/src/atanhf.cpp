// kelvo_atanhf: atanh for float, evaluated in double.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL float kelvo_atanhf(float x) noexcept
{
    return kelvo::math::detail::c_atanh<float>(x);
}
