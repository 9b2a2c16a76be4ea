// kelvo_fmin: fmin for double, computed in double.
#include "c_wrappers.hpp"
#include "kelvo/math/fminmax.hpp"

extern "C" KELVO_MATH_DECL double kelvo_fmin(double x, double y) noexcept
{
    return kelvo::math::fmin_imp(x, y);
}
