// kelvo_fmaxf: fmax for float, computed in float.
#include "c_wrappers.hpp"
#include "kelvo/math/fminmax.hpp"

extern "C" KELVO_MATH_DECL float kelvo_fmaxf(float x, float y) noexcept
{
    return kelvo::math::fmax_imp(x, y);
}
