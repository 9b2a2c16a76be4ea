// kelvo_trunc: trunc for double, toward zero.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL double kelvo_trunc(double x) noexcept
{
    return kelvo::math::detail::c_trunc<double>(x);
}
