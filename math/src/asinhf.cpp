// kelvo_asinhf: asinh for float. A fast evaluation in double wherever its
// float is certain; elsewhere, and for zero, subnormal, infinite and NaN
// arguments, the double algorithm, which defines the result.
#include "c_wrappers_elementary.hpp"
#include "float_fast.hpp"

#include <cstdint>
#include <limits>

namespace {

[[gnu::noinline]] float asinhf_in_full(float x) noexcept
{
    return kelvo::math::detail::c_asinh<float>(x);
}

}  // namespace

extern "C" KELVO_MATH_DECL float kelvo_asinhf(float x) noexcept
{
    namespace fast = kelvo::math::detail::fast_float;
    // The ranges are told apart on the encoding, one comparison each; the first
    // two, where x - x^3/6 rounds to x and where the table is, hold most
    // arguments met in practice and half the encodings.
    constexpr auto bits = [](float v) { return fast::bits_of(v); };
    std::uint32_t const magnitude = bits(x) & 0x7fffffff;
    if (magnitude - bits(0x1p-126f) < bits(0x1p-13f) - bits(0x1p-126f))
        return x;
    double const z = std::fabs(double(x));
    double y;
    if (magnitude - bits(0.125f) < bits(0x1p13f) - bits(0.125f)) {
        y = fast::binade_piece(fast::asinh_pieces, 0.125f, std::fabs(x));
    } else if (magnitude - bits(0x1p-13f) < bits(0.125f) - bits(0x1p-13f)) {
        y = z * fast::estrin(fast::asinh_near_zero, z * z);
    } else if (magnitude - bits(0x1p13f) <= bits(std::numeric_limits<float>::max()) - bits(0x1p13f)) {
        // log(2x) + 1/(4 x^2): 2x and x^2 are exact, the next term, 3/(32 x^4),
        // is below 2^-58 of the result.
        y = fast::log_fast(2 * z) + 0.25 / (z * z);
    } else {
        return asinhf_in_full(x);
    }
    // The table's degree-7 pieces stay within 2^-44.5 of asinh, 2^8.5 ulps: a
    // margin of 2^12 ulps covers them and the double algorithm's error.
    return fast::rounds_surely<12>(y) ? std::copysign(float(y), x) : asinhf_in_full(x);
}
