// kelvo_nexttowardl: the neighbour of x toward y in long double, as nextafterl.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL long double kelvo_nexttowardl(long double x, long double y) noexcept
{
    return kelvo::math::detail::c_nextafter(x, y);
}
