// frexp and the truncation of a significand done on the encoding, for values
// known to be positive and finite: the same numbers as the library calls,
// without the call.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kelvo::math::detail {

template <class T>
struct ieee_encoding;

template <>
struct ieee_encoding<float> {
    using bits = std::uint32_t;
    static constexpr int stored_bits = 23;      // significand bits after the hidden one
    static constexpr bits half_exponent = 126;  // exponent field of [0.5, 1)
    static constexpr int subnormal_scale = 32;
    static constexpr float subnormal_factor = 0x1p32f;
};

template <>
struct ieee_encoding<double> {
    using bits = std::uint64_t;
    static constexpr int stored_bits = 52;
    static constexpr bits half_exponent = 1022;
    static constexpr int subnormal_scale = 64;
    static constexpr double subnormal_factor = 0x1p64;
};

// frexp(x) for a positive, finite, nonzero float or double x: m in [0.5, 1)
// and x = m * 2^e.
template <class T>
inline T frexp_positive(T x, int* e) noexcept
{
    using enc = ieee_encoding<T>;
    using bits = typename enc::bits;
    bits b;
    std::memcpy(&b, &x, sizeof b);
    int shift = 0;
    if (b >> enc::stored_bits == 0) {  // subnormal: scaling by a power of two is exact
        x *= enc::subnormal_factor;
        std::memcpy(&b, &x, sizeof b);
        shift = enc::subnormal_scale;
    }
    *e = int(b >> enc::stored_bits) - int(enc::half_exponent) - shift;
    b = (b & ((bits(1) << enc::stored_bits) - 1)) | (enc::half_exponent << enc::stored_bits);
    T m;
    std::memcpy(&m, &b, sizeof m);
    return m;
}

// 2^k as a double, for the normal exponents -1022 <= k <= 1023.
inline double power_of_two(int k) noexcept
{
    std::uint64_t const b = std::uint64_t(k + 1023) << 52;
    double p;
    std::memcpy(&p, &b, sizeof p);
    return p;
}

// z with all but its leading Bits significant bits cleared (truncated toward
// zero), for a positive, finite, normal z.
template <int Bits>
inline double leading_bits(double z) noexcept
{
    static_assert(Bits > 0 && Bits <= 53);
    std::uint64_t b;
    std::memcpy(&b, &z, sizeof b);
    b &= ~((std::uint64_t(1) << (53 - Bits)) - 1);
    std::memcpy(&z, &b, sizeof b);
    return z;
}

// The same for the x87 format, whose 64 significand bits include the integer bit.
template <int Bits>
inline long double leading_bits(long double z) noexcept
{
    static_assert(Bits > 0 && Bits <= 64);
    std::uint64_t significand;
    std::memcpy(&significand, &z, sizeof significand);
    significand &= ~((std::uint64_t(1) << (64 - Bits)) - 1);
    std::memcpy(&z, &significand, sizeof significand);
    return z;
}

}  // namespace kelvo::math::detail
