// kelvo_cbrtf: cbrt for float. A fast evaluation in double for normal
// arguments wherever its float is certain; elsewhere, and for zero,
// subnormal, infinite and NaN arguments, the double algorithm, which defines
// the result.
#include "c_wrappers_elementary.hpp"
#include "float_fast.hpp"

namespace {

[[gnu::noinline]] float cbrtf_in_full(float x) noexcept
{
    return kelvo::math::detail::c_cbrt<float>(x);
}

}  // namespace

extern "C" KELVO_MATH_DECL float kelvo_cbrtf(float x) noexcept
{
    namespace fast = kelvo::math::detail::fast_float;
    constexpr std::uint32_t fraction_mask = 0x7fffff, one = 0x3f800000;
    std::uint32_t const magnitude = fast::bits_of(x) & 0x7fffffff;
    if (magnitude - 0x800000 < 0x7f000000) {  // exponent field 1 ... 254: normal
        // |x| = 2^(3q + r) m with r = 0, 1, 2 and m in [1, 2): cbrt = 2^q (2^r m)^(1/3).
        int const e = int(magnitude >> 23) - 127;
        int const q = (e + 129) / 3 - 43;  // floor(e/3): the dividend is positive
        int const r = e - 3 * q;
        std::uint32_t const fraction = magnitude & fraction_mask;
        double const m = fast::float_from_bits(one | fraction);
        double const midpoint = fast::float_from_bits(one | (fraction & 0x780000) | 0x40000);
        double const y = fast::estrin(fast::cbrt_pieces[16 * r + (fraction >> 19)], m - midpoint) *
                         kelvo::math::detail::power_of_two(q);
        if (fast::rounds_surely(y))
            return std::copysign(float(y), x);
    }
    return cbrtf_in_full(x);
}
