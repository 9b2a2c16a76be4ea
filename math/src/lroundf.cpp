// kelvo_lroundf: round for float into a saturated long.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL long kelvo_lroundf(float x) noexcept
{
    return kelvo::math::detail::c_lround<long>(x);
}
