// kelvo_copysign: copysign for double, on the encoding.
#include "c_wrappers.hpp"
#include "kelvo/math/copysign.hpp"

extern "C" KELVO_MATH_DECL double kelvo_copysign(double x, double y) noexcept
{
    return kelvo::math::copysign_imp(x, y);
}
