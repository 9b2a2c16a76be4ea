// kelvo_atanhf: atanh for float. A fast evaluation in double wherever its
// float is certain; elsewhere, and for zero, subnormal and NaN arguments and
// from 1 in magnitude on, the double algorithm, which defines the result.
#include "c_wrappers_elementary.hpp"
#include "float_fast.hpp"

#include <cstdint>

namespace {

[[gnu::noinline]] float atanhf_in_full(float x) noexcept
{
    return kelvo::math::detail::c_atanh<float>(x);
}

}  // namespace

extern "C" KELVO_MATH_DECL float kelvo_atanhf(float x) noexcept
{
    namespace fast = kelvo::math::detail::fast_float;
    // From the smallest normal float to 2^-13, most encodings, x + x^3/3 rounds
    // to x: one comparison of the encoding decides it.
    std::uint32_t const magnitude = fast::bits_of(x) & 0x7fffffff;
    constexpr std::uint32_t normal = fast::bits_of(0x1p-126f), tiny_end = fast::bits_of(0x1p-13f);
    if (magnitude - normal < tiny_end - normal)
        return x;
    double const z = std::fabs(double(x));
    double y;
    if (magnitude >= tiny_end && z < 0.5) {
        y = fast::binade_piece(fast::atanh_pieces, 0x1p-13f, std::fabs(x));
    } else if (z >= 0.5 && z < 1) {
        // Where the pole at 1 is too near for polynomials, atanh(z) = log((1 +
        // z)/(1 - z))/2: both sums are exact, the quotient has one rounding.
        y = 0.5 * fast::log_fast((1 + z) / (1 - z));
    } else {
        return atanhf_in_full(x);
    }
    // The table's degree-6 pieces stay within 2^-44.1 of atanh, 2^8.9 ulps: a
    // margin of 2^12 ulps covers them and the double algorithm's error.
    return fast::rounds_surely<12>(y) ? std::copysign(float(y), x) : atanhf_in_full(x);
}
