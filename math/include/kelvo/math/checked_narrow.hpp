// The checked conversion of an evaluation-type result to the function's own
// type. The tests run in the evaluation type, in this order; the first that
// applies decides.
#pragma once

#include "kelvo/math/policies/error_handling.hpp"
#include "kelvo/math/policies/policy.hpp"

#include <cmath>
#include <limits>

namespace kelvo::math::policies {

template <class R, class Policy = c_interface_policy, class E>
inline R checked_narrow(E v) noexcept
{
    E const max = static_cast<E>(std::numeric_limits<R>::max());
    E const min = static_cast<E>(std::numeric_limits<R>::min());
    E const magnitude = std::fabs(v);
    if (magnitude > max) {
        // Rounds to nearest: a finite v within half an ulp above MAX gives ±MAX.
        raise_overflow_error<R>(Policy());
        return static_cast<R>(v);
    }
    R const narrowed = static_cast<R>(v);
    if (v != 0 && narrowed == 0)  // a NaN is nonzero here and never narrows to 0
        return raise_total_underflow_error<R>(Policy());
    if (magnitude < min && narrowed != 0)
        return raise_subnormal_error<R>(narrowed, Policy());
    return narrowed;
}

}  // namespace kelvo::math::policies
