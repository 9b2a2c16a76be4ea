// What the exported wrappers share: the policy they run under, the type each
// precision evaluates in, and the narrowing of the result back to it.
#pragma once

#include "kelvo/math/c99.hpp"
#include "kelvo/math/checked_narrow.hpp"
#include "kelvo/math/policies/error_handling.hpp"
#include "kelvo/math/policies/policy.hpp"
#include "kelvo/math/tools/promotion.hpp"

// Inlines the whole implementation into the function it marks, so that no
// long double value crosses an out-of-line call, each costing an 80-bit store
// and load; only on the functions it makes faster.
#define KELVO_MATH_INLINE_ALL __attribute__((flatten))

namespace kelvo::math::detail {

using policies::c_interface_policy;
using policies::inner_policy;

// float in double, double in long double, long double in itself.
template <class T>
using evaluation_t = policies::evaluation_t<T, c_interface_policy>;

// The approximation set follows the result type: 53 bits for float and double.
template <class T>
using result_precision = policies::precision_tag<T>;

template <class T, class E>
inline T narrow(E value) noexcept
{
    return policies::checked_narrow<T, c_interface_policy>(value);
}

}  // namespace kelvo::math::detail
