// kelvo_fminf: fmin for float, computed in float.
#include "c_wrappers.hpp"
#include "kelvo/math/fminmax.hpp"

extern "C" KELVO_MATH_DECL float kelvo_fminf(float x, float y) noexcept
{
    return kelvo::math::fmin_imp(x, y);
}
