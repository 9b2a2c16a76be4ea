// kelvo_copysignl: copysign for long double, on the encoding.
#include "c_wrappers.hpp"
#include "kelvo/math/copysign.hpp"

extern "C" KELVO_MATH_DECL long double kelvo_copysignl(long double x, long double y) noexcept
{
    return kelvo::math::copysign_imp(x, y);
}
