// kelvo_expm1f: expm1 for float. A fast evaluation in double wherever its
// float is certain; elsewhere, for subnormal arguments, from 88.72 on (where
// the float overflows), below -708 (where the platform exp underflows) and for
// NaN, the double algorithm with the 53-bit rational, which defines the result.
#include "c_wrappers_elementary.hpp"
#include "float_fast.hpp"

namespace {

[[gnu::noinline]] float expm1f_in_full(float x) noexcept
{
    return kelvo::math::detail::c_expm1<float>(x);
}

}  // namespace

extern "C" KELVO_MATH_DECL float kelvo_expm1f(float x) noexcept
{
    namespace fast = kelvo::math::detail::fast_float;
    double const v = x;
    double const a = std::fabs(v);
    if (a >= 0x1p-126 && v < 88.72 && v > -708) {
        if (v <= -20)  // expm1 rounds to -1 from about -17.3
            return -1;
        if (a < 0x1p-25)  // x + x^2/2 rounds to x
            return x;
        double const y = a < 0.25 ? v + v * v * fast::estrin(fast::expm1_near_zero, v) : fast::exp_minus(-v) - 1;
        if (fast::rounds_surely(y))
            return float(y);
    }
    return expm1f_in_full(x);
}
