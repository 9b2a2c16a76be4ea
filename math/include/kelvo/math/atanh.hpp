// atanh in its evaluation type: poles at the arguments within epsilon of
// +-1, log1p differences below 0.5, the logarithm of the quotient above, and
// a series near zero.
#pragma once

#include "kelvo/math/detail/type_constants.hpp"
#include "kelvo/math/log1p.hpp"
#include "kelvo/math/policies/error_handling.hpp"

#include <cmath>

namespace kelvo::math::detail {

template <class T, class Policy>
inline T atanh_imp(T x, Policy const& pol) noexcept
{
    using c = type_constants<T>;
    if (x < -1 || x > 1 || x != x)
        return policies::raise_domain_error<T>(pol);
    if (x < -c::one_minus_epsilon)
        return -policies::raise_overflow_error<T>(pol);
    if (x > c::one_minus_epsilon)
        return policies::raise_overflow_error<T>(pol);
    T const a = std::fabs(x);
    if (a >= c::fourth_root_epsilon) {
        if (a < T(0.5))
            return (kelvo::math::log1p(x, pol) - kelvo::math::log1p(-x, pol)) * T(0.5);
        return std::log((x + 1) / (1 - x)) * T(0.5);
    }
    if (a >= c::root_epsilon)
        return x + ((x * x) * x) / 3;
    return x;
}

}  // namespace kelvo::math::detail
