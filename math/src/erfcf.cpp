// kelvo_erfcf: erfc for float. A fast evaluation in double wherever its float
// is certain; elsewhere, for NaN and from 9.1 on, where the result nears the
// subnormal range, the double algorithm with the 53-bit approximations, which
// defines the result.
#include "c_wrappers_erf_gamma.hpp"
#include "float_fast.hpp"

#include <cmath>
#include <cstdint>

namespace {

[[gnu::noinline]] KELVO_MATH_INLINE_ALL float erfcf_in_full(float x) noexcept
{
    return kelvo::math::detail::c_erfc<float>(x);
}

}  // namespace

extern "C" KELVO_MATH_DECL float kelvo_erfcf(float x) noexcept
{
    namespace fast = kelvo::math::detail::fast_float;
    // Most encodings take one of the first two returns, decided on the
    // encoding: below 2^-26 in magnitude 1 - 2x/sqrt(pi) rounds to 1; from -4
    // down, erfc rounds to 2 from about -3.85, but from -26.5 down to -28,
    // where it saturates, the double algorithm's exp underflows and sets errno.
    constexpr auto bits = [](float v) { return fast::bits_of(v); };
    std::uint32_t const magnitude = bits(x) & 0x7fffffff;
    if (magnitude < bits(0x1p-26f))
        return 1;
    if (bits(x) - bits(-4.0f) <= bits(-INFINITY) - bits(-4.0f))
        return magnitude < bits(26.5f) || magnitude >= bits(28.0f) ? 2 : erfcf_in_full(x);
    double const z = x;
    double y;
    if (z < 0.5) {
        y = 1 - std::copysign(fast::erf_below_four(std::fabs(z)), z);
    } else if (z < 9.1) {
        y = fast::binade_piece(fast::erfc_scaled_pieces, 0.5f, x) * fast::exp_minus(z * z);
    } else {
        return erfcf_in_full(x);
    }
    return fast::rounds_surely(y) ? float(y) : erfcf_in_full(x);
}
