// kelvo_expm1f: expm1 for float, evaluated in double with the 53-bit set.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL float kelvo_expm1f(float x) noexcept
{
    return kelvo::math::detail::c_expm1<float>(x);
}
