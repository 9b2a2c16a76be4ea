// The float library's fast evaluations: each computes the function of a float
// argument in double with a relative error far below a float's half ulp, from
// the tables fitted by scripts/math-float-tables.sollya and
// scripts/math-float-gamma-table.py. Where the value is
// too close to a rounding boundary for its float to be certain, or where the
// result would set errno, the caller takes the full double algorithm instead,
// so that both give the same float and the same errno on every input.
#pragma once

#include "kelvo/math/detail/encoding.hpp"
#include "kelvo/math/detail/type_constants.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kelvo::math::detail::fast_float {

#include "float_gamma_table.inc"
#include "float_tables.inc"

inline constexpr double ln_two = type_constants<double>::ln_two;

constexpr std::uint64_t bits_of(double y) noexcept
{
    return __builtin_bit_cast(std::uint64_t, y);
}

constexpr std::uint32_t bits_of(float x) noexcept
{
    return __builtin_bit_cast(std::uint32_t, x);
}

inline float float_from_bits(std::uint32_t b) noexcept
{
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

inline double double_from_bits(std::uint64_t b) noexcept
{
    double y;
    std::memcpy(&y, &b, sizeof y);
    return y;
}

// Coefficients c[First] ... c[First + Count - 1] of a polynomial at t, lowest
// degree first, by Estrin's scheme: the lower half of a power-of-two size
// plus t to that size times the rest, with powers[k] = t^(2^k).
template <std::size_t First, std::size_t Count, std::size_t N>
inline double estrin_part(double const (&c)[N], double const (&powers)[4]) noexcept
{
    if constexpr (Count == 1) {
        return c[First];
    } else {
        constexpr std::size_t half = std::size_t(1) << (31 - __builtin_clz(unsigned(Count - 1)));
        constexpr int k = __builtin_ctz(unsigned(half));
        return estrin_part<First, half>(c, powers) + powers[k] * estrin_part<First + half, Count - half>(c, powers);
    }
}

// The polynomial with coefficients c, lowest degree first, at t, its chain of
// dependent operations growing with the logarithm of the degree instead of
// the degree: independent calls overlap only as far as the processor looks
// ahead, so this chain is much of a call's time.
template <std::size_t N>
inline double estrin(double const (&c)[N], double t) noexcept
{
    static_assert(N <= 16);
    double const t2 = t * t, t4 = t2 * t2;
    double const powers[4] = {t, t2, t4, t4 * t4};
    return estrin_part<0, N>(c, powers);
}

// Whether y and every double within 2^MarginBits of its ulps round to the
// same float, for a y whose float is normal. With the default margin a fast
// evaluation stays within 2^-45 of the exact value relative (2^8 ulps), the
// double algorithm within a few ulps where it is used, so that both then
// round to the float of the exact value; the identity test over all float
// inputs confirms it. An evaluation with a larger error asks for a wider
// margin. Narrowing drops 29 significand bits; the float is in doubt when
// they lie near the midpoint 2^28. About one input in 2^(18 - (MarginBits -
// 10)) falls back.
template <int MarginBits = 10>
inline bool rounds_surely(double y) noexcept
{
    constexpr std::uint64_t margin = std::uint64_t(1) << MarginBits;
    constexpr std::uint64_t midpoint = std::uint64_t(1) << 28;
    std::uint64_t const dropped = bits_of(y) & ((std::uint64_t(1) << 29) - 1);
    return dropped - (midpoint - margin) >= 2 * margin;
}

// e^-s for |s| <= 88.72: 2^(-k/64) e^-r with k the integer nearest to
// 64 s/ln 2 (|k| <= 2^13, so that k times the high part of ln 2/64 is exact)
// and |r| <= ln 2/128. Relative error below 2^-51.
inline double exp_minus(double s) noexcept
{
    constexpr double shifter = 0x1.8p52;  // adding it rounds to an integer
    double const k = (s * sixty_four_over_ln2 + shifter) - shifter;
    double const r = (s - k * ln2_sixty_fourth_high) - k * ln2_sixty_fourth_low;
    int const m = -int(k);
    return exp2_sixty_fourths[m & 63] * power_of_two(m >> 6) * estrin(exp_neg_near_zero, r);
}

// log(v) for a positive normal double v. With v = 2^e m, m in [1, 2), and c
// the nearest step 1 + j/128, read from the encoding with m - c exact: e ln 2
// + log(c) + log1p((m - c)/c), or (e + 1) ln 2 + log(c/2) + ... from c =
// 1.414 on, so that the first two terms cancel exactly for v just below 1.
// Error below 2^-51 relative, and near 1, relative to the small result too.
// Integer work on the encoding keeps the chain of dependent operations short,
// which is what bounds a call's time.
inline double log_fast(double v) noexcept
{
    constexpr int fraction_bits = 52, step_bits = 7;
    constexpr std::uint64_t fraction_mask = (std::uint64_t(1) << fraction_bits) - 1;
    constexpr std::uint64_t one = bits_of(1.0);
    std::uint64_t const b = bits_of(v);
    std::uint64_t const fraction = b & fraction_mask;
    std::uint64_t const j =
        (fraction + (std::uint64_t(1) << (fraction_bits - step_bits - 1))) >> (fraction_bits - step_bits);
    double const m = double_from_bits(one | fraction);
    double const c = double_from_bits(one + (j << (fraction_bits - step_bits)));  // j = 128 gives 2
    int const e = int(b >> fraction_bits) - 1023;
    double const(&step)[2] = log_steps[j];
    double const r = (m - c) * step[0];
    double const r2 = r * r;
    return ((e + (j >= 53)) * ln_two + step[1]) + (r + r2 * estrin(log1p_near_zero, r));
}

// erf(z) for 0 <= z < 4, relative error below 2^-49.
inline double erf_below_four(double z) noexcept
{
    if (z < 0.125)
        return z * estrin(erf_near_zero, z * z);
    int const i = int(z * 8);
    return estrin(erf_pieces[i - 1], z - (2 * i + 1) * 0.0625);
}

// Where a float x lies in a table of eight intervals per binade (binade_table
// of the generator) whose first row starts at first: the row is read from the
// float's exponent and three leading significand bits, its midpoint has the
// next bit set and the rest clear.
struct binade_position {
    int row;
    double offset;  // x minus the row's midpoint
};

inline binade_position binade_position_of(float first, float x) noexcept
{
    std::uint32_t const b = bits_of(x);
    double const midpoint = float_from_bits((b & ~std::uint32_t(0xfffff)) | 0x80000);
    return {int(b >> 20) - int(bits_of(first) >> 20), double(x) - midpoint};
}

// The function from such a table, for a float x inside it.
template <std::size_t Rows, std::size_t Terms>
inline double binade_piece(double const (&table)[Rows][Terms], float first, float x) noexcept
{
    binade_position const at = binade_position_of(first, x);
    return estrin(table[at.row], at.offset);
}

// log Gamma(z) for 8 <= z < 4e36 by Stirling's series, (z - 1/2) log z - z +
// log(2 pi)/2 + sum of B_2k / (2k (2k - 1) z^(2k - 1)) for k = 1 ... 7: the
// first term left out is below 2^-50 of z at 8, and the sum stays within
// 2^-49 of the result, relative.
inline double lgamma_stirling(double z) noexcept
{
    static constexpr double series[] = {
        1.0 / 12, -1.0 / 360, 1.0 / 1260, -1.0 / 1680, 1.0 / 1188, -691.0 / 360360, 1.0 / 156,
    };
    constexpr double half_log_two_pi = 0x1.d67f1c864beb5p-1;  // the double nearest
    double const w = 1 / z;
    double const w2 = w * w;
    return ((z - 0.5) * log_fast(z) - z) + (half_log_two_pi + w * estrin(series, w2));
}

// Gamma(f) for 1 <= f < 2, relative error below 2^-49.
inline double gamma_one_to_two(double f) noexcept
{
    int const k = int((f - 1) * 8);
    return estrin(gamma_pieces[k], f - (1 + (2 * k + 1) * 0.0625));
}

// The product a (a + 1) ... (a + count - 1), in four independent chains so
// that the multiplications overlap; every a + k is exact for a float a below
// 2^24 in magnitude. Relative error below (count + 2) 2^-53.
inline double rising_product(double a, int count) noexcept
{
    double p0 = 1, p1 = 1, p2 = 1, p3 = 1;
    int k = 0;
    for (; k + 4 <= count; k += 4, a += 4) {
        p0 *= a;
        p1 *= a + 1;
        p2 *= a + 2;
        p3 *= a + 3;
    }
    for (; k < count; ++k, a += 1)
        p0 *= a;
    return (p0 * p1) * (p2 * p3);
}

}  // namespace kelvo::math::detail::fast_float
