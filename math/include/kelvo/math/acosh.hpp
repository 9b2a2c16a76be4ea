// acosh in its evaluation type: a series just above 1, log1p of the small
// offset below 1.5, the logarithmic form above, and log(x) + ln 2 where x^2
// would no longer matter.
#pragma once

#include "kelvo/math/detail/type_constants.hpp"
#include "kelvo/math/log1p.hpp"
#include "kelvo/math/policies/error_handling.hpp"

#include <cmath>

namespace kelvo::math::detail {

template <class T, class Policy>
inline T acosh_imp(T x, Policy const& pol) noexcept
{
    using c = type_constants<T>;
    if (x < 1 || x != x)
        return policies::raise_domain_error<T>(pol);
    T const y = x - 1;
    if (y >= c::root_epsilon) {
        if (x > c::one_over_root_epsilon)
            return std::log(x) + c::ln_two;
        if (x < T(1.5))
            return kelvo::math::log1p(std::sqrt(y * y + (y + y)) + y, pol);
        return std::log(std::sqrt(x * x - 1) + x);
    }
    // sqrt(2y) * (1 - y/12 + 3y^2/160); acosh(1) = +0.
    return ((3 * y) * y / 160 + (1 - y / 12)) * std::sqrt(y + y);
}

}  // namespace kelvo::math::detail
