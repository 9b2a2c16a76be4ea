// kelvo_fmaxl: fmax for long double, computed in long double.
#include "c_wrappers.hpp"
#include "kelvo/math/fminmax.hpp"

extern "C" KELVO_MATH_DECL long double kelvo_fmaxl(long double x, long double y) noexcept
{
    return kelvo::math::fmax_imp(x, y);
}
