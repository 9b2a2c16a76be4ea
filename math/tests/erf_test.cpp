// erf and erfc of each library: special values, the branch structure
// (reflection, saturation, tiny arguments) and the range errors that the
// narrowing reports in the tail.
#include "erf_gamma_expect.hpp"
#include "precision.hpp"

#include <kelvo/math/erf.hpp>
#include <kelvo/math/policies/policy.hpp>
#include <kelvo_testing/errno.hpp>
#include <kelvo_testing/floating_types.hpp>
#include <kelvo_testing/fp_bits.hpp>
#include <kelvo_testing/mpfr_oracle.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <vector>

using kelvo_testing::bits;
using kelvo_testing::call_with_errno;

template <class T>
class Erf : public ::testing::Test {};
TYPED_TEST_SUITE(Erf, kelvo_testing::floating_types);

TYPED_TEST(Erf, ZerosInfinitiesAndNaN)
{
    using T = TypeParam;
    using F = precision<T>;
    T const inf = std::numeric_limits<T>::infinity();
    struct {
        T x, erf, erfc;
    } const cases[] = {
        {T(0), T(0), T(1)},
        {-T(0), T(0), T(1)},  // erf(-0) is +0: -0 does not take the negative branch
        {inf, T(1), T(0)},
        {-inf, T(-1), T(2)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << c.x);
        auto const e = call_with_errno([&] { return F::erf(c.x); });
        EXPECT_EQ(bits(e.value), bits(c.erf));
        EXPECT_EQ(e.error, 0);
        auto const ec = call_with_errno([&] { return F::erfc(c.x); });
        EXPECT_EQ(bits(ec.value), bits(c.erfc));
        EXPECT_EQ(ec.error, 0);
    }
    for (auto f : {F::erf, F::erfc}) {
        auto const [got, err] = call_with_errno([&] { return f(std::numeric_limits<T>::quiet_NaN()); });
        EXPECT_TRUE(std::isnan(got));
        EXPECT_EQ(err, EDOM);
    }
}

// erf is odd, and erfc(-x) = 2 - erfc(x), on every interval of the
// approximations; results within the type's range leave errno alone.
TYPED_TEST(Erf, SymmetriesAcrossIntervals)
{
    using T = TypeParam;
    using F = precision<T>;
    T const xs[] = {T(1e-11), T(1e-3), T(0.3), T(0.5), T(0.75), T(1.5), T(2), T(3), T(4.5), T(5)};
    for (T x : xs) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << x);
        auto const pos = call_with_errno([&] { return F::erf(x); });
        auto const neg = call_with_errno([&] { return F::erf(-x); });
        EXPECT_EQ(bits(neg.value), bits(T(-pos.value)));
        EXPECT_EQ(pos.error, 0);
        EXPECT_EQ(neg.error, 0);
        // Both erfc values and the 2 are within a few ulps of 2 for x >= 0.5.
        kelvo_testing::mpfr_number const two(2.0);
        T const sum = F::erfc(x) + F::erfc(-x);
        EXPECT_LE(kelvo_testing::ulp_error(sum, two), 2.0);
    }
}

// The tiny-argument branch is 2/sqrt(pi) x, split as 1.125 x + c x.
TYPED_TEST(Erf, TinyArgumentsAreLinear)
{
    using T = TypeParam;
    for (T x : {T(1e-11), T(1e-20), T(1e-30)}) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << x);
        auto const exact = kelvo_testing::exact(mpfr_erf, x);
        EXPECT_LE(kelvo_testing::ulp_error(precision<T>::erf(x), exact), 0.5);
        if (x < std::numeric_limits<T>::epsilon() / 4) {
            EXPECT_EQ(bits(precision<T>::erfc(x)), bits(T(1)));
        }
    }
}

// The negative branches as stated: erfc(z) = 1 + erf(-z) on [-0.5, 0) (so
// -0.5 itself belongs there) and 2 - erfc(-z) below, in the evaluation type.
TEST(ErfImp, ErfcOfNegativeArgumentsTakesItsBranch)
{
    using kelvo::math::detail::erf_imp;
    kelvo::math::policies::inner_policy const pol;
    kelvo::math::policies::precision_53 const p53;
    kelvo::math::policies::precision_64 const p64;
    for (long double z : {0.5L, 0.25L, 0.75L, 3.0L}) {
        SCOPED_TRACE(z);
        double const d = double(z);
        if (z <= 0.5L) {
            EXPECT_EQ(erf_imp(-d, true, pol, p53), 1 + erf_imp(d, false, pol, p53));
            EXPECT_EQ(erf_imp(-z, true, pol, p53), 1 + erf_imp(z, false, pol, p53));
            EXPECT_EQ(erf_imp(-z, true, pol, p64), 1 + erf_imp(z, false, pol, p64));
        } else {
            EXPECT_EQ(erf_imp(-d, true, pol, p53), 2 - erf_imp(d, true, pol, p53));
            EXPECT_EQ(erf_imp(-z, true, pol, p53), 2 - erf_imp(z, true, pol, p53));
            EXPECT_EQ(erf_imp(-z, true, pol, p64), 2 - erf_imp(z, true, pol, p64));
        }
    }
}

namespace {

struct limit_case {
    bool erfc;  // else erf
    long double x;
    expect result;
    int error;
};

// Saturation of erf, the tail of erfc and its underflow, per library.
template <class T>
std::vector<limit_case> limit_cases();

template <>
std::vector<limit_case> limit_cases<float>()
{
    return {
        {false, 0x1.7b851ep+2L, expect::one, 0},                               // 5.93 as a float: saturated
        {false, 5.9L, expect::one, 0},                                         // 1 - erfc(5.9) rounds to 1 in float
        {true, 9.5L, expect::subnormal, ERANGE},                               // about 3.77e-41
        {true, 11, expect::zero, ERANGE},                                      // nonzero in double, zero in float
        {true, 27, expect::zero, ERANGE},        {true, 28, expect::zero, 0},  // at the limit: exactly 0, no error
        {true, 1e30L, expect::zero, 0},
    };
}

template <>
std::vector<limit_case> limit_cases<double>()
{
    return {
        {false, 0x1.7b851ep+2L, expect::one, 0},  {false, 5.9L, expect::below_one, 0},  // computed as 1 - erfc(5.9)
        {true, 26.6L, expect::subnormal, ERANGE},                                       // about 1.09e-309
        {true, 27.3L, expect::zero, ERANGE},      {true, 28, expect::zero, 0},         {true, 1e300L, expect::zero, 0},
    };
}

template <>
std::vector<limit_case> limit_cases<long double>()
{
    return {
        {false, 0x1.a66666p+2L, expect::one, 0},  // 6.6 as a float
        {false, 6.5L, expect::below_one, 0},
        {false, 5.93L, expect::below_one, 0},  // the 53-bit limit does not apply here
        {true, 106.6L, expect::subnormal, ERANGE},
        {true, 110, expect::zero, 0},
        {true, 1e4000L, expect::zero, 0},
    };
}

}  // namespace

TYPED_TEST(Erf, SaturationAndTailUnderflow)
{
    using T = TypeParam;
    for (auto const& c : limit_cases<T>()) {
        SCOPED_TRACE(::testing::Message() << (c.erfc ? "erfc " : "erf ") << std::hexfloat << c.x);
        T const x = T(c.x);
        auto const [got, err] = call_with_errno([&] { return c.erfc ? precision<T>::erfc(x) : precision<T>::erf(x); });
        EXPECT_EQ(err, c.error);
        expect_kind_of_result(c.result, got, mpfr_erfc, x);
    }
}

// The last steps before erfcl's limit: the approximation still runs, and the
// value it computes has vanished.
TEST(ErfcLongDouble, ComputedZeroBeforeTheLimit)
{
    EXPECT_EQ(bits(kelvo_erfcl(108.0L)), bits(0.0L));
    EXPECT_EQ(bits(kelvo_erfcl(109.9L)), bits(0.0L));
}
