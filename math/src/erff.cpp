// kelvo_erff: erf for float. A fast evaluation in double wherever its float
// is certain; elsewhere, and for NaN and results below the normal range, the
// double algorithm with the 53-bit approximations, which defines the result.
#include "c_wrappers_erf_gamma.hpp"
#include "float_fast.hpp"

namespace {

[[gnu::noinline]] KELVO_MATH_INLINE_ALL float erff_in_full(float x) noexcept
{
    return kelvo::math::detail::c_erf<float>(x);
}

}  // namespace

extern "C" KELVO_MATH_DECL float kelvo_erff(float x) noexcept
{
    namespace fast = kelvo::math::detail::fast_float;
    double const z = std::fabs(double(x));
    if (z >= 4)  // erf rounds to 1 from about 3.92; +infinity included
        return std::copysign(1.0f, x);
    if (z >= 0x1p-126) {
        // Below 2^-13, most of the other encodings, two terms of the series
        // leave out less than 2^-55 of the result: z (c0 + c1 z^2) with the
        // table's first two coefficients, whose distance from the series' counts
        // for less than the table's error there.
        double const y =
            z < 0x1p-13 ? z * (fast::erf_near_zero[0] + fast::erf_near_zero[1] * (z * z)) : fast::erf_below_four(z);
        if (fast::rounds_surely(y))
            return std::copysign(float(y), x);
    }
    return erff_in_full(x);
}
