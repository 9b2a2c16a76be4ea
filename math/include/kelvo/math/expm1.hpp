// expm1: e^x - 1 with a rational approximation on |x| <= 0.5, where
// exp(x) - 1 would cancel. Two approximation sets, chosen by the precision
// the caller must deliver rather than by the arithmetic type.
#pragma once

#include "kelvo/math/checked_narrow.hpp"
#include "kelvo/math/detail/initializer.hpp"
#include "kelvo/math/detail/type_constants.hpp"
#include "kelvo/math/policies/error_handling.hpp"
#include "kelvo/math/tools/promotion.hpp"
#include "kelvo/math/tools/rational.hpp"

#include <cmath>
#include <limits>

namespace kelvo::math {

namespace detail {

// The coefficient tables are constant data, so there is nothing to prepare:
// the object only records that the library has been loaded past it.
template <class T, class Policy, class Tag>
struct expm1_initializer {
    static void run() {}
    static load_time_initializer<expm1_initializer> const initializer;
    static void force_instantiate() { initializer.force_instantiate(); }
};
template <class T, class Policy, class Tag>
load_time_initializer<expm1_initializer<T, Policy, Tag>> const expm1_initializer<T, Policy, Tag>::initializer;

// x*Y + x*P(x)/Q(x) on [-0.5, 0.5]; Y is a float constant.
constexpr float expm1_y = 1.0281276702880859375f;

// Measured on [-0.5, 0.5]: expm1 within 0.51 ulps in float, 0.6 in double.
template <class T>
inline T expm1_rational(T x, policies::precision_53) noexcept
{
    // Double values, also when the arithmetic is long double.
    static double const p[] = {-0x1.ccd8p-6,         0x1.068b58270db56p-1,   -0x1.0275734e58d18p-4,
                               0x1.7d5e7630d92d1p-7, -0x1.1161ac9dcec4dp-11, 0x1.6890dbf3b3689p-16};
    static double const q[] = {1,
                               -0x1.d15449b03d381p-2,
                               0x1.741f89c093266p-4,
                               -0x1.4a985c6b987cap-7,
                               0x1.4a51bdf8fc8cdp-11,
                               -0x1.2d98c7bf1db8cp-16};
    return x * T(expm1_y) + x * tools::evaluate_polynomial(p, x) / tools::evaluate_polynomial(q, x);
}

// The same in 64 bits. Measured on [-0.5, 0.5]: expm1 within 2.2 ulps in long double.
template <class T>
inline T expm1_rational(T x, policies::precision_64) noexcept
{
    static long double const p[] = {-0x1.ccd8p-6L,
                                    0x1.06a55a4488deb6d4p-1L,
                                    -0x1.118395a7074b0dcep-4L,
                                    0x1.aead8bf0d6bc9f8cp-7L,
                                    -0x1.7b1482e78a0da87ap-11L,
                                    0x1.7757434b1426a69ep-15L,
                                    -0x1.7f9d82c3791e10fap-21L};
    static long double const q[] = {1,
                                    -0x1.d88d96b505e8dd1cp-2L,
                                    0x1.89b90e579d89426cp-4L,
                                    -0x1.7db1d36eba682898p-7L,
                                    0x1.c9dd6aaf7791fcb8p-11L,
                                    -0x1.4569c9bd1cdd2f72p-15L,
                                    0x1.b18244d18ffbbe7ap-21L};
    return x * T(expm1_y) + x * tools::evaluate_polynomial(p, x) / tools::evaluate_polynomial(q, x);
}

// In the evaluation type T, unchecked; Tag picks the approximation set.
template <class T, class Policy, class Tag>
inline T expm1_imp(T x, Policy const& pol, Tag tag) noexcept
{
    expm1_initializer<T, Policy, Tag>::force_instantiate();
    using c = type_constants<T>;
    T const a = std::fabs(x);
    if (a > T(0.5)) {
        // Above log_max exp(x) overflows the evaluation type; below -log_max
        // e^x - 1 is -1 to every digit.
        if (a >= c::log_max) {
            if (x > 0)
                return policies::raise_overflow_error<T>(pol);
            return T(-1);
        }
        return std::exp(x) - 1;
    }
    if (a < c::epsilon)  // the result is x itself
        return x;
    return expm1_rational(x, tag);  // a NaN ends up here and stays NaN
}

}  // namespace detail

// The generic expm1 called on values already in the evaluation type: the
// set follows that type, and the result is checked against it.
template <class T, class Policy>
inline T expm1(T x, Policy const& pol) noexcept
{
    return policies::checked_narrow<T, Policy>(detail::expm1_imp(x, pol, policies::precision_tag<T>()));
}

}  // namespace kelvo::math
