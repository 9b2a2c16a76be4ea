// kelvo_copysignf: copysign for float, on the encoding.
#include "c_wrappers.hpp"
#include "kelvo/math/copysign.hpp"

extern "C" KELVO_MATH_DECL float kelvo_copysignf(float x, float y) noexcept
{
    return kelvo::math::copysign_imp(x, y);
}
