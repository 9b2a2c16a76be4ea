// kelvo_acoshf: acosh for float. A fast evaluation in double wherever its
// float is certain; elsewhere, and for arguments up to 1, infinite and NaN,
// the double algorithm, which defines the result.
#include "c_wrappers_elementary.hpp"
#include "float_fast.hpp"

#include <limits>

namespace {

[[gnu::noinline]] float acoshf_in_full(float x) noexcept
{
    return kelvo::math::detail::c_acosh<float>(x);
}

}  // namespace

extern "C" KELVO_MATH_DECL float kelvo_acoshf(float x) noexcept
{
    namespace fast = kelvo::math::detail::fast_float;
    // The ranges are told apart on the encoding, the table's first.
    constexpr auto bits = [](float f) { return fast::bits_of(f); };
    double const v = x;
    double r;
    if (bits(x) - bits(2.0f) < bits(0x1p13f) - bits(2.0f)) {
        r = fast::binade_piece(fast::acosh_pieces, 2.0f, x);
    } else if (bits(x) - bits(1.0f) - 1 < bits(2.0f) - bits(1.0f) - 1) {
        // Above 1 and below 2, acosh(x) = log(x + sqrt(y (y + 2))) with y = x -
        // 1, exact, as is the product of two floats' worth of bits. The sum's
        // rounding counts most for the smallest result, 2^-11 at y = 2^-23:
        // 2^-42 of it, within the margin below.
        double const y = v - 1;
        r = fast::log_fast(v + std::sqrt(y * (y + 2)));
    } else if (bits(x) - bits(0x1p13f) <= bits(std::numeric_limits<float>::max()) - bits(0x1p13f)) {
        // log(2x) - 1/(4 x^2): 2x and x^2 are exact, the next term, 3/(32 x^4),
        // is below 2^-58 of the result.
        r = fast::log_fast(2 * v) - 0.25 / (v * v);
    } else {
        return acoshf_in_full(x);
    }
    // The table's degree-7 pieces stay within 2^-38.4 of acosh, 2^14.6 ulps: a
    // margin of 2^16 ulps covers them and the double algorithm's error, and
    // sends one argument in 2^12 to it.
    if (fast::rounds_surely<16>(r))
        return float(r);
    return acoshf_in_full(x);
}
