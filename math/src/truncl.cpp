// kelvo_truncl: trunc for long double, toward zero.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL long double kelvo_truncl(long double x) noexcept
{
    return kelvo::math::detail::c_trunc<long double>(x);
}
