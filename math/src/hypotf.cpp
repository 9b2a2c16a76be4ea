// kelvo_hypotf: hypot for float, computed in float.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL float kelvo_hypotf(float x, float y) noexcept
{
    return kelvo::math::detail::c_hypot<float>(x, y);
}
