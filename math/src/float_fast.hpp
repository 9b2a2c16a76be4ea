// The float library's fast evaluations: each computes the function of a float
// argument in double with a relative error far below a float's half ulp, from
// the tables fitted by scripts/math-float-tables.sollya. Where the value is
// too close to a rounding boundary for its float to be certain, or where the
// result would set errno, the caller takes the full double algorithm instead,
// so that both give the same float and the same errno on every input.
#pragma once

#include "kelvo/math/detail/encoding.hpp"
#include "kelvo/math/tools/rational.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace kelvo::math::detail::fast_float {

#include "float_tables.inc"

inline std::uint64_t bits_of(double y) noexcept
{
    std::uint64_t b;
    std::memcpy(&b, &y, sizeof b);
    return b;
}

inline std::uint32_t bits_of(float x) noexcept
{
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline float float_from_bits(std::uint32_t b) noexcept
{
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// Whether y and every double within 2^10 of its ulps round to the same float,
// for a y whose float is normal. A fast evaluation stays within 2^-45 of the
// exact value relative (2^8 ulps), the double algorithm within a few ulps
// where it is used, so that both then round to the float of the exact value;
// the identity test over all float inputs confirms it. Narrowing drops 29
// significand bits; the float is in doubt when they lie near the midpoint
// 2^28. About one input in 2^18 falls back.
inline bool rounds_surely(double y) noexcept
{
    constexpr std::uint64_t margin = 1 << 10;
    constexpr std::uint64_t midpoint = std::uint64_t(1) << 28;
    std::uint64_t const dropped = bits_of(y) & ((std::uint64_t(1) << 29) - 1);
    return dropped - (midpoint - margin) >= 2 * margin;
}

// e^-s for 0 <= s < 700: 2^(-k/64) e^-r with k the integer nearest to
// 64 s/ln 2 and |r| <= ln 2/128. Relative error below 2^-51.
inline double exp_negative(double s) noexcept
{
    constexpr double shifter = 0x1.8p52;  // adding it rounds to an integer
    double const k = (s * sixty_four_over_ln2 + shifter) - shifter;
    double const r = (s - k * ln2_sixty_fourth_high) - k * ln2_sixty_fourth_low;
    int const m = -int(k);
    return exp2_sixty_fourths[m & 63] * power_of_two(m >> 6) * tools::evaluate_polynomial(exp_neg_near_zero, r);
}

// erf(z) for 0 <= z < 4, relative error below 2^-49.
inline double erf_below_four(double z) noexcept
{
    if (z < 0.125)
        return z * tools::evaluate_polynomial(erf_near_zero, z * z);
    int const i = int(z * 8);
    return tools::evaluate_polynomial(erf_pieces[i - 1], z - (2 * i + 1) * 0.0625);
}

// erfc(x) e^(x^2) for a float 0.5 <= x < 10: the interval is read from the
// float's exponent and three leading significand bits, its midpoint has the
// next bit set and the rest clear. Relative error below 2^-45.
inline double erfc_scaled(float x) noexcept
{
    std::uint32_t const b = bits_of(x);
    int const row = int(b >> 20) - int(bits_of(0.5f) >> 20);
    double const midpoint = float_from_bits((b & ~std::uint32_t(0xfffff)) | 0x80000);
    return tools::evaluate_polynomial(erfc_scaled_pieces[row], double(x) - midpoint);
}

}  // namespace kelvo::math::detail::fast_float
