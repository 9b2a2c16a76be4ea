// kelvo_log1p: log1p for double, the platform's log1p after the domain and pole checks.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL double kelvo_log1p(double x) noexcept
{
    return kelvo::math::detail::c_log1p<double>(x);
}
