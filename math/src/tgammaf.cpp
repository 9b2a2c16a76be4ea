// kelvo_tgammaf: tgamma for float. A fast evaluation in double from -38 to
// 35 wherever its float is certain and normal; elsewhere, for poles, results
// that overflow or leave the normal range, and NaN, the double algorithm with
// lanczos13m53, which defines the result.
#include "c_wrappers_erf_gamma.hpp"
#include "float_fast.hpp"

#include <limits>

namespace {

[[gnu::noinline]] float tgammaf_in_full(float x) noexcept
{
    return kelvo::math::detail::c_tgamma<float>(x);
}

}  // namespace

extern "C" KELVO_MATH_DECL float kelvo_tgammaf(float x) noexcept
{
    namespace fast = kelvo::math::detail::fast_float;
    double const v = x;
    if (v > -38 && v < 35) {
        // Gamma(x) from Gamma(f), f = x - n + 1 in [1, 2) with n = floor(x), by
        // the recurrence: times f (f + 1) ... (x - 1) above 2, divided by
        // x (x + 1) ... (f - 1) below 1. Every factor is exact.
        int const truncated = int(v);
        int const n = truncated - (v < truncated);
        if (v != n || n > 0) {  // 0 and the negative integers are poles
            double y;
            if (std::fabs(v) < 0x1p-24) {
                y = 1 / v - kelvo::math::detail::type_constants<double>::euler;  // + O(x), below 2^-48 relative
            } else {
                double const f = (v - n) + 1;
                double const gamma_f = fast::gamma_one_to_two(f);
                y = n >= 1 ? gamma_f * fast::rising_product(f, n - 1) : gamma_f / fast::rising_product(v, 1 - n);
            }
            double const magnitude = std::fabs(y);
            if (magnitude >= 0x1p-126 && magnitude <= std::numeric_limits<float>::max() && fast::rounds_surely(y))
                return float(y);
        }
    }
    return tgammaf_in_full(x);
}
