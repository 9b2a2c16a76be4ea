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
    double r;
    if (bits(x) - bits(1.0f) - 1 < bits(0x1p13f) - bits(1.0f) - 1) {
        // Above 1 and below 2^13, x - 1 is exact in float: the table in it
        // reaches down to the first float above 1 with no square root, and
        // one evaluation serves both sides of 2 with no branch to mispredict.
        r = fast::binade_piece(fast::acosh_one_plus_pieces, 0x1p-23f, x - 1.0f);
    } else if (bits(x) - bits(0x1p13f) <= bits(std::numeric_limits<float>::max()) - bits(0x1p13f)) {
        // log(2x) - 1/(4 x^2): 2x and x^2 are exact, the next term, 3/(32 x^4),
        // is below 2^-58 of the result.
        double const v = x;
        r = fast::log_fast(2 * v) - 0.25 / (v * v);
    } else {
        return acoshf_in_full(x);
    }
    // The table's degree-6 pieces stay within 2^-39.7 of acosh, 2^13.3 ulps: a
    // margin of 2^15 ulps covers them and the double algorithm's error, and
    // sends one argument in 2^13 to it.
    if (fast::rounds_surely<15>(r))
        return float(r);
    return acoshf_in_full(x);
}
