// asinh in its evaluation type: a series near zero, sqrt(1 + x^2) - 1 through
// expm1 and log1p below 0.5 to avoid cancellation, the logarithmic form up to
// 1/sqrt(epsilon) and an asymptotic form above it that never squares x.
#pragma once

#include "kelvo/math/checked_narrow.hpp"
#include "kelvo/math/detail/type_constants.hpp"
#include "kelvo/math/expm1.hpp"
#include "kelvo/math/log1p.hpp"
#include "kelvo/math/policies/error_handling.hpp"

#include <cmath>

namespace kelvo::math {

namespace detail {

// asinh(x) for x from the fourth root of epsilon up, +infinity included.
template <class T, class Policy>
inline T asinh_beyond_series(T x, Policy const& pol) noexcept
{
    using c = type_constants<T>;
    if (x > c::one_over_root_epsilon)
        return (std::log(x) + c::ln_two) + 1 / ((4 * x) * x);
    if (x < T(0.5)) {
        T const t = x * x;
        T const s = kelvo::math::expm1(kelvo::math::log1p(t, pol) * T(0.5), pol);
        return kelvo::math::log1p(x + s, pol);
    }
    return std::log(std::sqrt(x * x + 1) + x);
}

template <class T, class Policy>
inline T asinh_imp(T x, Policy const& pol) noexcept
{
    using c = type_constants<T>;
    if (x != x)
        return policies::raise_domain_error<T>(pol);
    if (x >= c::fourth_root_epsilon)
        return asinh_beyond_series(x, pol);
    // Odd by construction: -asinh(-x), with the generic asinh's own check of
    // its result, taken here rather than through a recursive call.
    if (x <= -c::fourth_root_epsilon)
        return -policies::checked_narrow<T, Policy>(asinh_beyond_series(T(-x), pol));
    if (std::fabs(x) >= c::root_epsilon)
        return x - ((x * x) * x) / 6;
    return x;
}

}  // namespace detail

// The generic asinh on a value already in its evaluation type.
template <class T, class Policy>
inline T asinh(T x, Policy const& pol) noexcept
{
    return policies::checked_narrow<T, Policy>(detail::asinh_imp(x, pol));
}

}  // namespace kelvo::math
