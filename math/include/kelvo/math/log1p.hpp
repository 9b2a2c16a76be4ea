// log1p: the library's own domain and pole checks in front of the platform's
// log1p of the same type, which supplies the value.
#pragma once

#include "kelvo/math/policies/error_handling.hpp"

#include <cmath>

namespace kelvo::math {

namespace detail {

template <class T, class Policy>
inline T log1p_imp(T x, Policy const& pol) noexcept
{
    if (x < -1)
        return policies::raise_domain_error<T>(pol);
    if (x == -1)
        return -policies::raise_overflow_error<T>(pol);
    return std::log1p(x);  // NaN included: the platform's NaN
}

}  // namespace detail

// The generic log1p that other algorithms call in their evaluation type.
template <class T, class Policy>
inline T log1p(T x, Policy const& pol) noexcept
{
    return detail::log1p_imp(x, pol);
}

}  // namespace kelvo::math
