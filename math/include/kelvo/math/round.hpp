// round, trunc, lround and llround in the argument type, with floor and ceil
// computed inline: no library call on any path but errno's location. The
// long double forms change the x87 rounding control around one frndint only.
#pragma once

#include "kelvo/math/policies/error_handling.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace kelvo::math::detail {

// frndint under the given rounding-control field (bits 10-11 of the x87
// control word), the caller's control word restored by the same asm block.
inline long double x87_round_to_integer(long double x, unsigned short rounding_control) noexcept
{
    unsigned short saved;
    __asm__ volatile("fnstcw %0" : "=m"(saved));
    unsigned short const changed = static_cast<unsigned short>((saved & ~0x0c00u) | rounding_control);
    __asm__ volatile("fldcw %1\n\tfrndint\n\tfldcw %2" : "+t"(x) : "m"(changed), "m"(saved));
    return x;
}

constexpr unsigned short x87_round_down = 0x0400;
constexpr unsigned short x87_round_up = 0x0800;

// float and double: below 2^(p-1) the value fits the integer type of its
// width; at or above it every value is integral already.
template <class T>
struct truncation_integer;
template <>
struct truncation_integer<float> {
    using type = std::int32_t;
};
template <>
struct truncation_integer<double> {
    using type = std::int64_t;
};

template <class T>
inline bool may_have_fraction(T x) noexcept
{
    constexpr T integral_from = T(std::uint64_t(1) << (std::numeric_limits<T>::digits - 1));
    return x > -integral_from && x < integral_from;
}

template <class T>
inline T truncated(T x) noexcept
{
    return static_cast<T>(static_cast<typename truncation_integer<T>::type>(x));
}

// A zero result keeps the sign of x; copysign is a builtin here, two bit
// operations and no call.
template <class T>
inline T floor_inline(T x) noexcept
{
    if (!may_have_fraction(x))
        return x;
    T const t = truncated(x);
    return std::copysign(t > x ? t - 1 : t, x);
}

template <class T>
inline T ceil_inline(T x) noexcept
{
    if (!may_have_fraction(x))
        return x;
    T const t = truncated(x);
    return std::copysign(x > t ? t + 1 : t, x);
}

inline long double floor_inline(long double x) noexcept
{
    return x87_round_to_integer(x, x87_round_down);
}
inline long double ceil_inline(long double x) noexcept
{
    return x87_round_to_integer(x, x87_round_up);
}

template <class T>
inline bool is_finite_value(T x) noexcept
{
    return x >= -std::numeric_limits<T>::max() && x <= std::numeric_limits<T>::max();  // false for NaN
}

// Halfway cases away from zero; finite x only.
template <class T>
inline T round_finite(T x) noexcept
{
    if (x > T(-0.5) && x < T(0.5))
        return T(0);  // +0 also for negative x
    if (x > 0) {
        T const c = ceil_inline(x);
        return c - x > T(0.5) ? c - 1 : c;
    }
    T const f = floor_inline(x);
    return x - f > T(0.5) ? f + 1 : f;
}

template <class T, class Policy>
inline T round_imp(T x, Policy const& pol) noexcept
{
    if (!is_finite_value(x))
        return policies::raise_rounding_error<T>(x, pol);
    return round_finite(x);
}

template <class T, class Policy>
inline T trunc_imp(T x, Policy const& pol) noexcept
{
    if (!is_finite_value(x))
        return policies::raise_rounding_error<T>(x, pol);
    return x >= 0 ? floor_inline(x) : ceil_inline(x);
}

// round into a 64-bit integer L, saturating outside [-2^63, 2^63).
template <class L, class T, class Policy>
inline L lround_imp(T x, Policy const& pol) noexcept
{
    static_assert(std::numeric_limits<L>::digits == 63);
    if (!is_finite_value(x))
        return policies::raise_rounding_error<L>(x, pol);
    T const r = round_finite(x);
    constexpr T two_63 = T(std::uint64_t(1) << 63);
    if (r >= two_63 || r < -two_63)
        return policies::raise_rounding_error<L>(r, pol);
    return static_cast<L>(r);
}

}  // namespace kelvo::math::detail
