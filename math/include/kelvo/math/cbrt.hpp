// cbrt: a polynomial first guess on the mantissa, exact power-of-two scaling
// and Halley iteration to a third of the digits (it converges cubically).
#pragma once

#include "kelvo/math/detail/encoding.hpp"
#include "kelvo/math/policies/error_handling.hpp"
#include "kelvo/math/tools/rational.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace kelvo::math::detail {

// frexp of z, which holds a value of the Argument type exactly: on the
// encoding of a float or double argument (positive, finite, nonzero here),
// through the platform for long double, where the bit form gained nothing.
template <class Argument, class T>
inline T frexp_of_argument(T z, int* e) noexcept
{
    if constexpr (std::is_same_v<Argument, long double>)
        return std::frexp(z, e);
    else
        return static_cast<T>(frexp_positive(static_cast<Argument>(z), e));
}

// Argument is the type x was widened from (x itself when it is not widened).
template <class T, class Policy, class Argument = T>
inline T cbrt_imp(T x, Policy const& pol) noexcept
{
    using limits = std::numeric_limits<T>;
    if (x == 0 || std::fabs(x) > limits::max())
        return x;
    if (x != x)
        return policies::raise_domain_error<T>(pol);
    int const sign = x < 0 ? -1 : 1;
    T const z = x < 0 ? -x : x;

    int e;
    T const m = frexp_of_argument<Argument>(z, &e);
    // A first guess of cbrt(m) for m in [0.5, 1), only a starting point: the
    // iteration below takes cbrt within 0.51 ulps in float and double, 3.5 in long double.
    static double const guess[] = {0x1.80b2f68e5f6adp-2, 0x1.549b716277af3p+0,  -0x1.7d5da52fa76a3p+0,
                                   0x1.499d5b196941bp+0, -0x1.479d17050ca47p-1, 0x1.1635d9c8a0e53p-3};
    T g = tools::evaluate_polynomial(guess, m);

    int const q = e / 3;  // truncated, so r has the sign of e
    int const r = e - 3 * q;
    // The scaling by 2^q is exact, so each form below gives the same g. In
    // double evaluation 2^q is a double for every argument that reaches it;
    // otherwise, within 64 binades, an integer power of two does it without a call.
    if constexpr (std::is_same_v<T, double>)
        g *= power_of_two(q);
    else if (q > 0 && q < 64)
        g *= static_cast<T>(std::uint64_t(1) << q);
    else if (q <= 0 && q > -64)
        g /= static_cast<T>(std::uint64_t(1) << -q);
    else
        g = std::ldexp(g, q);
    // 2^(r/3) for r = -2 ... 2, as doubles in every evaluation type.
    static double const correction[] = {0x1.428a2f98d728bp-1, 0x1.965fea53d6e3dp-1, 1, 0x1.428a2f98d728bp+0,
                                        0x1.965fea53d6e3dp+0};
    g *= static_cast<T>(correction[r + 2]);

    constexpr T tolerance = T(1) / static_cast<T>(std::uint64_t(1) << (2 + limits::digits / 3));
    if (e <= limits::max_exponent - 4 && z >= limits::min()) {
        // g^3 stays finite below the top three binades; below MIN it would
        // be subnormal, too coarse to steer the iteration.
        T d;
        do {
            T const g3 = g * g * g;
            d = ((z + g3) + z) / ((g3 + g3) + z);
            g *= d;
        } while (std::fabs(1 - d) > tolerance);
    } else {
        T d;
        do {
            d = (g * g - z / g) / ((g + g) + z / (g * g));
            g -= d;
        } while (std::fabs(d) > g * tolerance);
    }
    return sign * g;
}

}  // namespace kelvo::math::detail
