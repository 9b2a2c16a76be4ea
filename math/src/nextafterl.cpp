// kelvo_nextafterl: the neighbour of x toward y in long double.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL long double kelvo_nextafterl(long double x, long double y) noexcept
{
    return kelvo::math::detail::c_nextafter(x, y);
}
