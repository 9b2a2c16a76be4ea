// kelvo_log1pf: log1p for float, the platform's log1pf after the domain and pole checks.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL float kelvo_log1pf(float x) noexcept
{
    return kelvo::math::detail::c_log1p<float>(x);
}
