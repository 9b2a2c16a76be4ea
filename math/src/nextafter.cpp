// kelvo_nextafter: the neighbour of x toward y in double.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL double kelvo_nextafter(double x, double y) noexcept
{
    return kelvo::math::detail::c_nextafter(x, y);
}
