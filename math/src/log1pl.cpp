// kelvo_log1pl: log1p for long double, the platform's log1pl after the domain and pole checks.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL long double kelvo_log1pl(long double x) noexcept
{
    return kelvo::math::detail::c_log1p<long double>(x);
}
