// kelvo_roundl: round for long double, halfway cases away from zero.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL long double kelvo_roundl(long double x) noexcept
{
    return kelvo::math::detail::c_round<long double>(x);
}
