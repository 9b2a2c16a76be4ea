// kelvo_atanhf: atanh for float. A fast evaluation in double wherever its
// float is certain; elsewhere, and for zero, subnormal and NaN arguments and
// from 1 in magnitude on, the double algorithm, which defines the result.
#include "c_wrappers_elementary.hpp"
#include "float_fast.hpp"

namespace {

[[gnu::noinline]] float atanhf_in_full(float x) noexcept
{
    return kelvo::math::detail::c_atanh<float>(x);
}

}  // namespace

extern "C" KELVO_MATH_DECL float kelvo_atanhf(float x) noexcept
{
    namespace fast = kelvo::math::detail::fast_float;
    double const z = std::fabs(double(x));
    if (z >= 0x1p-126 && z < 1) {
        if (z < 0x1p-13)  // x + x^3/3 rounds to x
            return x;
        // From 0.5 on, where the pole at 1 is too near for polynomials,
        // atanh(z) = log1p(2z / (1 - z)) / 2, with 1 - z exact.
        double const y = z < 0.5 ? fast::binade_piece(fast::atanh_pieces, 0x1p-13f, std::fabs(x))
                                 : 0.5 * fast::log1p_fast(2 * z / (1 - z));
        if (fast::rounds_surely(y))
            return std::copysign(float(y), x);
    }
    return atanhf_in_full(x);
}
