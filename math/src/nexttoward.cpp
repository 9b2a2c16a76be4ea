// kelvo_nexttoward: the neighbour of x in double toward a long double y.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL double kelvo_nexttoward(double x, long double y) noexcept
{
    return kelvo::math::detail::c_nextafter(x, y);
}
