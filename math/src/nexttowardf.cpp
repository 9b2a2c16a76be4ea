// kelvo_nexttowardf: the neighbour of x in float toward a long double y.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL float kelvo_nexttowardf(float x, long double y) noexcept
{
    return kelvo::math::detail::c_nextafter(x, y);
}
