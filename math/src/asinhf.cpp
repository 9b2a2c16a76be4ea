// kelvo_asinhf: asinh for float. A fast evaluation in double wherever its
// float is certain; elsewhere, and for zero, subnormal, infinite and NaN
// arguments, the double algorithm, which defines the result.
#include "c_wrappers_elementary.hpp"
#include "float_fast.hpp"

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
    double const z = std::fabs(double(x));
    if (z >= 0x1p-126 && z <= std::numeric_limits<float>::max()) {
        if (z < 0x1p-13)  // x - x^3/6 rounds to x
            return x;
        // x^2 is exact, so the sum under the root has one rounding; from 2^26 on
        // 1/(4 x^2) no longer counts beside log(2x).
        double y;
        if (z < 0.125)
            y = z * kelvo::math::tools::evaluate_polynomial(fast::asinh_near_zero, z * z);
        else if (z < 0x1p13)
            y = fast::binade_piece(fast::asinh_pieces, 0.125f, std::fabs(x));
        else if (z < 0x1p26)
            y = fast::log_fast(z + std::sqrt(z * z + 1));
        else
            y = fast::log_fast(z) + fast::ln_two;
        if (fast::rounds_surely(y))
            return std::copysign(float(y), x);
    }
    return asinhf_in_full(x);
}
