// hypot in the argument type: the larger magnitude is factored out, so
// nothing overflows or underflows on the way, and the square root is skipped
// when the smaller argument cannot change the result.
#pragma once

#include "kelvo/math/policies/error_handling.hpp"

#include <cmath>
#include <limits>
#include <utility>

namespace kelvo::math::detail {

template <class T, class Policy>
inline T hypot_imp(T x, T y, Policy const& pol) noexcept
{
    using limits = std::numeric_limits<T>;
    // An infinity wins over a NaN in the other argument.
    if (std::fabs(y) > limits::max() || std::fabs(x) > limits::max())
        return policies::raise_overflow_error<T>(pol);
    T a = std::fabs(x), b = std::fabs(y);
    if (b > a)
        std::swap(a, b);
    if (a * limits::epsilon() >= b)
        return a;
    T const ratio = b / a;
    return a * std::sqrt(1 + ratio * ratio);
}

}  // namespace kelvo::math::detail
