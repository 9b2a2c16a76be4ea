// kelvo_acoshf: acosh for float, evaluated in double.
#include "c_wrappers_elementary.hpp"

extern "C" KELVO_MATH_DECL float kelvo_acoshf(float x) noexcept
{
    return kelvo::math::detail::c_acosh<float>(x);
}
