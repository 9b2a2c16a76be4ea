// kelvo_atanhf: atanh for float. A fast evaluation in double wherever its
// float is certain; elsewhere, and for zero, subnormal and NaN arguments and
// from 1 in magnitude on, the double algorithm, which defines the result.
#include "c_wrappers_elementary.hpp"
#include "float_fast.hpp"

#include <cmath>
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
    if (magnitude - tiny_end >= fast::bits_of(1.0f) - tiny_end)
        return atanhf_in_full(x);
    // Below 1/2 the table in z = |x|, from 1/2 on the one in 1 - z, exact in
    // float, whose binades reach the pole: one evaluation for both, the table
    // chosen without a branch, which random arguments on either side of 1/2
    // would mispredict.
    static constexpr double const(*tables[2])[8] = {fast::atanh_pieces, fast::atanh_one_minus_pieces};
    // 1 - z is formed as 1 + (-z), the sign flipped on the encoding, so that
    // the choice is arithmetic too.
    static constexpr float firsts[2] = {0x1p-13f, 0x1p-24f}, ones[2] = {0, 1};
    bool const far = magnitude >= fast::bits_of(0.5f);
    float const u = ones[far] + fast::float_from_bits(magnitude ^ (std::uint32_t(far) << 31));
    fast::binade_position const at = fast::binade_position_of(firsts[far], u);
    double const y = fast::estrin(tables[far][at.row], at.offset);
    // The tables' degree-7 pieces stay within 2^-42.7 of atanh, 2^10.3 ulps: a
    // margin of 2^12 ulps covers them and the double algorithm's error.
    return fast::rounds_surely<12>(y) ? std::copysign(float(y), x) : atanhf_in_full(x);
}
