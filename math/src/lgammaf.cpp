// kelvo_lgammaf: lgamma for float. A fast evaluation in double wherever its
// float is certain: for positive arguments where the result is at least 1 in
// magnitude (around the zeros at 1 and 2 the shifted form below cancels), for
// negative ones by the reflection where the result is not much smaller than
// its terms; elsewhere, for poles, overflow and NaN, the double algorithm with
// lanczos13m53, which defines the result.
#include "c_wrappers_erf_gamma.hpp"
#include "float_fast.hpp"

#include <cstdint>

namespace {

[[gnu::noinline]] float lgammaf_in_full(float x) noexcept
{
    return kelvo::math::detail::c_lgamma<float>(x);
}

// log Gamma(v) for 2^-24 <= v < 4e36, relative error below 2^-44.9 from 8 on
// (the table's degree-7 pieces up to 1024, 2^8.1 ulps: results are taken
// with a margin of 2^12 ulps), absolute error below 2^-45 below 8.
double lgamma_positive(double v) noexcept
{
    namespace fast = kelvo::math::detail::fast_float;
    if (v >= 8)
        return v < 1024 ? fast::binade_piece(fast::lgamma_pieces, 8.0f, float(v)) : fast::lgamma_stirling(v);
    // log Gamma(x) = log Gamma(x + 8) - log(x (x + 1) ... (x + 7)); x + k is exact.
    double const product = ((v * (v + 1)) * ((v + 2) * (v + 3))) * (((v + 4) * (v + 5)) * ((v + 6) * (v + 7)));
    return fast::lgamma_stirling(v + 8) - fast::log_fast(product);
}

}  // namespace

extern "C" KELVO_MATH_DECL float kelvo_lgammaf(float x) noexcept
{
    namespace fast = kelvo::math::detail::fast_float;
    double const v = x;
    // From 8 to 1024 the table alone, its result above 8, decided on the
    // encoding before the other ranges.
    constexpr auto bits = [](float f) { return fast::bits_of(f); };
    if (bits(x) - bits(8.0f) < bits(1024.0f) - bits(8.0f)) {
        double const y = fast::binade_piece(fast::lgamma_pieces, 8.0f, x);
        return fast::rounds_surely<12>(y) ? float(y) : lgammaf_in_full(x);
    }
    double const a = std::fabs(v);
    if (a < 0x1p-24 && a >= 0x1p-149) {
        // log|Gamma(x)| = -log|x| - euler x + O(x^2), either sign.
        double const y = -fast::log_fast(a) - kelvo::math::detail::type_constants<double>::euler * v;
        if (fast::rounds_surely(y))
            return float(y);
    } else if (v > 0 && v < 4e36) {  // lgammaf overflows from about 4.085e36
        double const y = lgamma_positive(v);
        if (std::fabs(y) >= 1 && fast::rounds_surely<12>(y))
            return float(y);
    } else if (v < 0 && a < 0x1p23) {  // from 2^23 on every float is an integer, a pole
        // log|Gamma(x)| = -log Gamma(a) - log(a sin(pi d)/pi) with a = -x and d
        // its distance to the nearest integer, exact, as is a d.
        double const whole = double(std::int32_t(a));
        double const d = std::fmin(a - whole, (whole + 1) - a);
        if (d > 0) {
            double const g = lgamma_positive(a);
            double const t = fast::log_fast((a * d) * fast::estrin(fast::sinc_pi, d * d));
            double const y = -g - t;
            // Both here and in the double algorithm the error is a small part of
            // the terms, not of their difference: a result far below the terms,
            // near the zeros of log|Gamma|, is not certain. With the terms' error
            // up to 2^-44.9 of them, the result's is up to 2^-40.9 of it, 2^12.1
            // ulps, which a margin of 2^14 ulps covers.
            if (16 * std::fabs(y) >= std::fabs(g) + std::fabs(t) + 8 && fast::rounds_surely<14>(y))
                return float(y);
        }
    }
    return lgammaf_in_full(x);
}
