// tgamma and lgamma of each library: poles, infinities and NaN, the factorial
// table, signs across the reflection, range errors through the narrowing,
// the generic lgamma's sign output and the load-time initialiser's arguments.
#include "erf_gamma_expect.hpp"
#include "precision.hpp"

#include <kelvo/math/factorials.hpp>
#include <kelvo/math/gamma.hpp>
#include <kelvo/math/policies/policy.hpp>
#include <kelvo_testing/errno.hpp>
#include <kelvo_testing/floating_types.hpp>
#include <kelvo_testing/fp_bits.hpp>
#include <kelvo_testing/mpfr_oracle.hpp>
#include <kelvo_testing/opaque.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

using kelvo_testing::bits;
using kelvo_testing::call_with_errno;
using kelvo_testing::mpfr_number;
using kelvo_testing::opaque;
using kelvo_testing::ulp_error;

namespace {

// The positive default quiet NaN of each type, by encoding.
bool is_default_nan(float x)
{
    return bits(x) == 0x7fc00000u;
}
bool is_default_nan(double x)
{
    return bits(x) == 0x7ff8000000000000u;
}
bool is_default_nan(long double x)
{
    return bits(x) == kelvo_testing::ld_bits{0xc000000000000000u, 0x7fff};
}

mpfr_number factorial(unsigned long n)
{
    mpfr_number r;
    mpfr_fac_ui(r.get(), n, MPFR_RNDN);
    return r;
}

}  // namespace

template <class T>
class Gamma : public ::testing::Test {};
TYPED_TEST_SUITE(Gamma, kelvo_testing::floating_types);

TYPED_TEST(Gamma, PolesGiveEdomAndTheDefaultNaN)
{
    using T = TypeParam;
    using F = precision<T>;
    T const poles[] = {T(0), -T(0), T(-1), T(-2), T(-25), T(-170), -std::numeric_limits<T>::infinity()};
    for (T x : poles) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << x);
        for (auto f : {F::tgamma, F::lgamma}) {
            auto const [got, err] = call_with_errno([&] { return f(x); });
            EXPECT_TRUE(is_default_nan(got)) << bits(got);
            EXPECT_EQ(err, EDOM);
        }
    }
}

TYPED_TEST(Gamma, InfinityOverflowsAndNaNPassesSilently)
{
    using T = TypeParam;
    using F = precision<T>;
    for (auto f : {F::tgamma, F::lgamma}) {
        auto const inf = call_with_errno([&] { return f(std::numeric_limits<T>::infinity()); });
        EXPECT_EQ(bits(inf.value), bits(std::numeric_limits<T>::infinity()));
        EXPECT_EQ(inf.error, ERANGE);
        auto const nan = call_with_errno([&] { return f(std::numeric_limits<T>::quiet_NaN()); });
        EXPECT_TRUE(std::isnan(nan.value));
        EXPECT_EQ(nan.error, 0);
    }
}

// Positive integers come from the table: exact while n! fits the type, and
// the nearest value of the type beyond (lgamma of 1 and 2 is exactly +0).
TYPED_TEST(Gamma, IntegersAndTheirLogarithms)
{
    using T = TypeParam;
    using F = precision<T>;
    EXPECT_EQ(bits(F::lgamma(T(1))), bits(T(0)));
    EXPECT_EQ(bits(F::lgamma(T(2))), bits(T(0)));
    EXPECT_EQ(F::tgamma(T(5)), T(24));
    double factorial_of_n = 1;
    for (int n = 1; n <= 13; ++n) {  // 13! fits every type exactly
        SCOPED_TRACE(n);
        factorial_of_n *= n;
        auto const [got, err] = call_with_errno([&] { return F::tgamma(T(n + 1)); });
        EXPECT_EQ(got, T(factorial_of_n));
        EXPECT_EQ(err, 0);
    }
    int const last = std::is_same_v<T, float> ? 35 : 170;
    // Rounded twice in the float and double libraries (table, then narrowing).
    double const bound = std::is_same_v<T, long double> ? 0.5 : 0.5001;
    for (int n = 14; n < last; ++n) {
        SCOPED_TRACE(n);
        EXPECT_LE(ulp_error(F::tgamma(T(n + 1)), factorial(n)), bound);
    }
}

// Each table entry is n! rounded once to the nearest value of its type.
TEST(FactorialTable, EntriesAreCorrectlyRounded)
{
    for (unsigned n = 0; n <= 170; ++n) {
        SCOPED_TRACE(n);
        mpfr_number const exact = factorial(n);
        EXPECT_EQ(kelvo::math::unchecked_factorial_data<double>::factorials[n], exact.to<double>());
        EXPECT_EQ(kelvo::math::unchecked_factorial_data<long double>::factorials[n], exact.to<long double>());
    }
    EXPECT_EQ(kelvo::math::unchecked_factorial_data<double>::factorials[170], 7.257415615307999e306);
}

// Gamma(-n - 1/2) has the sign (-1)^(n+1), on both sides of -20 where the
// recurrence gives way to the reflection; the values are those of MPFR.
TYPED_TEST(Gamma, SignsAlternateAcrossTheReflectionBound)
{
    using T = TypeParam;
    double const bound = std::is_same_v<T, long double> ? 18 : 0.5;  // long double: see the accuracy plan
    int const lowest = std::is_same_v<T, float> ? -34 : -60;
    for (int n = 0; - n - 1 >= lowest; ++n) {
        T const x = T(-n - 0.5L);
        SCOPED_TRACE(::testing::Message() << x);
        auto const [got, err] = call_with_errno([&] { return precision<T>::tgamma(x); });
        EXPECT_EQ(std::signbit(got), n % 2 == 0);
        EXPECT_LE(ulp_error(got, kelvo_testing::exact(mpfr_gamma, x)), bound);
        EXPECT_EQ(err, 0);
    }
}

namespace {

struct range_case {
    bool lgamma;  // else tgamma
    long double x;
    expect result;
    int error;
};

template <class T>
std::vector<range_case> range_cases();

template <>
std::vector<range_case> range_cases<float>()
{
    return {
        {false, 35, expect::finite, 0},                // 34! = 2.95e38
        {false, 35.5L, expect::infinity, ERANGE},      // finite in double, beyond FLT_MAX
        {false, 0x1p-149L, expect::infinity, ERANGE},  // 7.1e44 in double
        {false, -38.5L, expect::subnormal, ERANGE},
        {false, -40.5L, expect::zero, ERANGE},  // -6.03e-49: +0 whatever the sign
        {true, 4.0e36L, expect::finite, 0},
        {true, 4.1e36L, expect::infinity, ERANGE},
    };
}

template <>
std::vector<range_case> range_cases<double>()
{
    return {
        {false, 171.5L, expect::finite, 0},
        {false, 171.7L, expect::infinity, ERANGE},  // finite in long double
        {false, 0x1p-1074L, expect::infinity, ERANGE},
        {false, -171.5L, expect::subnormal, ERANGE},  // 1.93e-310
        {false, -180.5L, expect::zero, ERANGE},
        {true, 2.5e305L, expect::finite, 0},
        {true, 2.6e305L, expect::infinity, ERANGE},
        {true, 1e-300L, expect::finite, 0},
    };
}

template <>
std::vector<range_case> range_cases<long double>()
{
    return {
        {false, 1755.5L, expect::finite, 0},  // 8.29e4931: the split power keeps it finite
        {false, 1756, expect::infinity, ERANGE},
        {false, 0x1p-16383L, expect::finite, 0},         // 1/z still finite
        {false, 0x1p-16385L, expect::infinity, ERANGE},  // below the tiny-argument overflow bound
        {false, -1754.5L, expect::finite, 0},            // -3.79e-4932, just above LDBL_MIN
        {false, -1754.52L, expect::subnormal, ERANGE},   // the narrow window before the product overflows
        {false, -1754.75L, expect::zero, ERANGE},        // Gamma(-x) x sin(pi x) overflows: reflection gives +0
        {true, 1e4928L, expect::finite, 0},
        {true, 1.1e4928L, expect::infinity, ERANGE},
    };
}

}  // namespace

TYPED_TEST(Gamma, RangeErrorsOfTheResult)
{
    using T = TypeParam;
    for (auto const& c : range_cases<T>()) {
        SCOPED_TRACE(::testing::Message() << (c.lgamma ? "lgamma " : "tgamma ") << std::hexfloat << c.x);
        T const x = T(c.x);
        auto const [got, err] =
            call_with_errno([&] { return c.lgamma ? precision<T>::lgamma(x) : precision<T>::tgamma(x); });
        EXPECT_EQ(err, c.error);
        expect_kind_of_result(c.result, got, mpfr_gamma, x);
    }
}

// Values the paths are known by: the tiny-argument form, the recurrence and
// lgamma's tiny-argument form, whose result ignores the sign of x.
TYPED_TEST(Gamma, NamedValues)
{
    using T = TypeParam;
    using F = precision<T>;
    double const tgamma_bound = std::is_same_v<T, long double> ? 12 : 0.5;
    for (long double x : {0.5L, -0.5L, 1e-9L, -20.5L, 170.0L}) {
        SCOPED_TRACE(x);
        EXPECT_LE(ulp_error(F::tgamma(T(x)), kelvo_testing::exact(mpfr_gamma, T(x))), tgamma_bound);
    }
    EXPECT_NEAR(double(F::lgamma(T(0.5))), 0.5723649429247001, 1e-7);
    EXPECT_NEAR(double(F::lgamma(T(-0.5))), 1.2655121234846454, 1e-7);
    T const tiny = std::numeric_limits<T>::min() * 64;
    EXPECT_EQ(F::lgamma(tiny), F::lgamma(-tiny));
    // -log|x| in the evaluation type, by the platform's log at run time as
    // in the library: a value folded at compile time may round differently.
    using evaluation = std::conditional_t<std::is_same_v<T, float>, double, long double>;
    EXPECT_EQ(F::lgamma(tiny), T(-std::log(opaque(evaluation(tiny)))));
}

// The generic template reports the sign of Gamma; a pole leaves it alone.
template <class T>
class GenericLgamma : public ::testing::Test {};
using evaluation_types = ::testing::Types<double, long double>;
TYPED_TEST_SUITE(GenericLgamma, evaluation_types);

TYPED_TEST(GenericLgamma, ReportsTheSignOfGamma)
{
    using T = TypeParam;
    kelvo::math::policies::inner_policy const pol;
    struct {
        T x;
        int sign;
    } const cases[] = {
        {T(-0.5), -1}, {T(-1.5), 1},   {T(-2.5), -1},    {T(-20.5), -1}, {T(-21.5), 1}, {T(3.5), 1},
        {T(0.25), 1},  {T(1e-300), 1}, {T(-1e-300), -1}, {T(-1e-5), -1}, {T(150.5), 1}, {T(-150.25), -1},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x);
        int sign = 0;
        auto const [got, err] = call_with_errno([&] { return kelvo::math::lgamma(c.x, &sign, pol); });
        EXPECT_EQ(sign, c.sign);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(got, kelvo::math::lgamma(c.x, nullptr, pol));
    }
    for (T pole : {T(0), -T(0), T(-3), -std::numeric_limits<T>::infinity()}) {
        int sign = 42;
        auto const [got, err] = call_with_errno([&] { return kelvo::math::lgamma(pole, &sign, pol); });
        EXPECT_TRUE(std::isnan(got));
        EXPECT_EQ(err, EDOM);
        EXPECT_EQ(sign, 42);
    }
}

// The arguments the load-time initialiser uses never report anything, so
// loading a library leaves errno as the program had it.
TYPED_TEST(GenericLgamma, InitializerArgumentsLeaveErrnoAlone)
{
    using T = TypeParam;
    using kelvo::math::policies::inner_policy;
    for (T x : {T(2.5), T(1.25), T(1.75)}) {
        auto const [got, err] = call_with_errno([&] { return kelvo::math::lgamma(x, nullptr, inner_policy()); });
        EXPECT_TRUE(std::isfinite(got));
        EXPECT_EQ(err, 0);
    }
    auto const [unused, err] = call_with_errno([] {
        kelvo::math::detail::lgamma_initializer<T, inner_policy>::run();
        return 0;
    });
    EXPECT_EQ(err, 0);
}
