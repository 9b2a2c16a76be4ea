// kelvo_llroundl: round for long double into a saturated long long.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL long long kelvo_llroundl(long double x) noexcept
{
    return kelvo::math::detail::c_lround<long long>(x);
}
