// Raising an error under a policy: set errno when the action says so and
// return the kind's fixed result. Nothing here throws.
#pragma once

#include "kelvo/math/policies/policy.hpp"

#include <cerrno>
#include <limits>
#include <type_traits>

namespace kelvo::math::policies {

namespace detail {

template <class Selector>
inline void report(int error) noexcept
{
    if constexpr (Selector::value == report_errno)
        errno = error;
}

}  // namespace detail

// Outside the domain, or a NaN the function rejects: the positive default quiet NaN.
template <class T, class Policy>
inline T raise_domain_error(Policy const&) noexcept
{
    detail::report<typename Policy::domain_error_type>(EDOM);
    return std::numeric_limits<T>::quiet_NaN();
}

template <class T, class Policy>
inline T raise_pole_error(Policy const&) noexcept
{
    detail::report<typename Policy::pole_error_type>(EDOM);
    return std::numeric_limits<T>::quiet_NaN();
}

// +infinity; the caller negates it where the infinite result is negative.
template <class T, class Policy>
inline T raise_overflow_error(Policy const&) noexcept
{
    detail::report<typename Policy::overflow_error_type>(ERANGE);
    return std::numeric_limits<T>::infinity();
}

// +0 whatever the sign of the value that vanished.
template <class T, class Policy>
inline T raise_total_underflow_error(Policy const&) noexcept
{
    detail::report<typename Policy::total_underflow_error_type>(ERANGE);
    return T(0);
}

template <class T, class Policy>
inline T raise_subnormal_error(T value, Policy const&) noexcept
{
    detail::report<typename Policy::subnormal_error_type>(ERANGE);
    return value;
}

// A value that cannot be rounded or converted into R: the extreme of R on the
// side of the argument; a NaN, not being greater than 0, goes to the low end.
template <class R, class T, class Policy>
inline R raise_rounding_error(T argument, Policy const&) noexcept
{
    detail::report<typename Policy::rounding_error_type>(ERANGE);
    if constexpr (std::is_floating_point_v<R>)
        return argument > 0 ? std::numeric_limits<R>::max() : -std::numeric_limits<R>::max();
    else
        return argument > 0 ? std::numeric_limits<R>::max() : std::numeric_limits<R>::min();
}

}  // namespace kelvo::math::policies
