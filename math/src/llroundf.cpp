// kelvo_llroundf: round for float into a saturated long long.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL long long kelvo_llroundf(float x) noexcept
{
    return kelvo::math::detail::c_lround<long long>(x);
}
