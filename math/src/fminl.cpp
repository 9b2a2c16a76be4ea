// kelvo_fminl: fmin for long double, computed in long double.
#include "c_wrappers.hpp"
#include "kelvo/math/fminmax.hpp"

extern "C" KELVO_MATH_DECL long double kelvo_fminl(long double x, long double y) noexcept
{
    return kelvo::math::fmin_imp(x, y);
}
