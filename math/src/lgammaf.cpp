// kelvo_lgammaf: lgamma for float. A fast evaluation in double for positive
// arguments wherever its float is certain and the result is at least 1 in
// magnitude (around the zeros at 1 and 2 the shifted form below cancels);
// elsewhere, for negative arguments, poles, overflow and NaN, the double
// algorithm with lanczos13m53, which defines the result.
#include "c_wrappers_erf_gamma.hpp"
#include "float_fast.hpp"

namespace {

[[gnu::noinline]] float lgammaf_in_full(float x) noexcept
{
    return kelvo::math::detail::c_lgamma<float>(x);
}

}  // namespace

extern "C" KELVO_MATH_DECL float kelvo_lgammaf(float x) noexcept
{
    namespace fast = kelvo::math::detail::fast_float;
    double const v = x;
    double const a = std::fabs(v);
    if (a < 0x1p-24 && a >= 0x1p-149) {
        // log|Gamma(x)| = -log|x| - euler x + O(x^2), either sign.
        double const y = -fast::log_fast(a) - kelvo::math::detail::type_constants<double>::euler * v;
        if (fast::rounds_surely(y))
            return float(y);
    } else if (v > 0 && v < 4e36) {  // lgammaf overflows from about 4.085e36
        double y;
        if (v >= 8) {
            y = v < 1024 ? fast::binade_piece(fast::lgamma_pieces, 8.0f, x) : fast::lgamma_stirling(v);
        } else {
            // log Gamma(x) = log Gamma(x + 8) - log(x (x + 1) ... (x + 7)); x + k is exact.
            double const product = ((v * (v + 1)) * ((v + 2) * (v + 3))) * (((v + 4) * (v + 5)) * ((v + 6) * (v + 7)));
            y = fast::lgamma_stirling(v + 8) - fast::log_fast(product);
        }
        if (std::fabs(y) >= 1 && fast::rounds_surely(y))
            return float(y);
    }
    return lgammaf_in_full(x);
}
