// kelvo_nextafterf: the neighbour of x toward y in float.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL float kelvo_nextafterf(float x, float y) noexcept
{
    return kelvo::math::detail::c_nextafter(x, y);
}
