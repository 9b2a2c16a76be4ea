// kelvo_fmax: fmax for double, computed in double.
#include "c_wrappers.hpp"
#include "kelvo/math/fminmax.hpp"

extern "C" KELVO_MATH_DECL double kelvo_fmax(double x, double y) noexcept
{
    return kelvo::math::fmax_imp(x, y);
}
