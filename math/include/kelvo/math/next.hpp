// The neighbours of a value, stepped through frexp and ldexp rather than bit
// patterns. Normal values below the min-shift value are stepped on a copy
// scaled up by 2^(2p); a zero step becomes the smallest step, which follows
// the calling thread's flush-to-zero and denormals-are-zero modes.
#pragma once

#include "kelvo/math/detail/initializer.hpp"
#include "kelvo/math/policies/error_handling.hpp"

#include <cmath>
#include <limits>
#include <type_traits>

namespace kelvo::math::detail {

template <class T>
T get_min_shift_value() noexcept;

// Computes the min-shift value at load so that no caller pays for the guard
// being taken the first time.
template <class T>
struct min_shift_initializer {
    static void run() { get_min_shift_value<T>(); }
    static load_time_initializer<min_shift_initializer> const initializer;
    static void force_instantiate() { initializer.force_instantiate(); }
};
template <class T>
load_time_initializer<min_shift_initializer<T>> const min_shift_initializer<T>::initializer;

// MIN * 2^(p+1): below it a step of 2^(e-p) could fall into the subnormals.
template <class T>
inline T get_min_shift_value() noexcept
{
    min_shift_initializer<T>::force_instantiate();
    static T const val = std::ldexp(std::numeric_limits<T>::min(), std::numeric_limits<T>::digits + 1);
    return val;
}

// MIN when the SSE unit flushes or ignores subnormals (FTZ 0x8000, DAZ
// 0x0040), else the smallest subnormal. The long double forms follow the
// same register although x87 arithmetic does not.
template <class T>
inline T smallest_step() noexcept
{
    unsigned const mxcsr = __builtin_ia32_stmxcsr();
    return (mxcsr & 0x8040u) != 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::denorm_min();
}

template <class T, class Policy>
T float_next_imp(T const& x, std::integral_constant<bool, true>, Policy const& pol) noexcept
{
    using limits = std::numeric_limits<T>;
    constexpr int p = limits::digits;
    if (x != x)
        return policies::raise_domain_error<T>(pol);
    if (std::fabs(x) > limits::max()) {
        if (x < 0)
            return -limits::max();
        return policies::raise_domain_error<T>(pol);
    }
    if (x >= limits::max())
        return policies::raise_overflow_error<T>(pol);
    if (x == 0)
        return smallest_step<T>();
    T const a = std::fabs(x);
    if (a >= limits::min() && a < get_min_shift_value<T>() && x != -limits::min()) {
        constexpr int s = 2 * p;
        return std::ldexp(float_next_imp(std::ldexp(x, s), std::true_type(), pol), -s);
    }
    int e;
    T const m = std::frexp(x, &e);
    if (m == T(-0.5))
        --e;  // upward from -2^k the spacing is that of the binade below
    T d = std::ldexp(T(1), e - p);
    if (d == 0)
        d = smallest_step<T>();
    return x + d;
}

template <class T, class Policy>
T float_prior_imp(T const& x, std::integral_constant<bool, true>, Policy const& pol) noexcept
{
    using limits = std::numeric_limits<T>;
    constexpr int p = limits::digits;
    if (x != x)
        return policies::raise_domain_error<T>(pol);
    if (std::fabs(x) > limits::max()) {
        if (x > 0)
            return limits::max();
        return policies::raise_domain_error<T>(pol);
    }
    if (x <= -limits::max())
        return -policies::raise_overflow_error<T>(pol);
    if (x == 0)
        return -smallest_step<T>();
    T const a = std::fabs(x);
    if (a >= limits::min() && a < get_min_shift_value<T>() && x != limits::min()) {
        constexpr int s = 2 * p;
        return std::ldexp(float_prior_imp(std::ldexp(x, s), std::true_type(), pol), -s);
    }
    int e;
    T const m = std::frexp(x, &e);
    if (m == T(0.5))
        --e;  // downward from 2^k the spacing is that of the binade below
    T d = std::ldexp(T(1), e - p);
    if (d == 0)
        d = smallest_step<T>();
    return x - d;
}

// x steps toward y; the direction is decided in the type of y (long double
// for nexttoward), the step is taken in T.
template <class T, class U, class Policy>
inline T nextafter_imp(T x, U y, Policy const& pol) noexcept
{
    U const wide = static_cast<U>(x);
    if (y > wide)
        return float_next_imp(x, std::true_type(), pol);
    if (wide == y)
        return x;
    return float_prior_imp(x, std::true_type(), pol);  // y below, or a NaN on either side
}

}  // namespace kelvo::math::detail
