// asinh, acosh and atanh of each library: special arguments and errno, the
// branch taken at each threshold (checked in the evaluation type, where the
// neighbouring formula gives a different value), and oddness of asinh.
#include "elementary_functions.hpp"

#include <kelvo/math/acosh.hpp>
#include <kelvo/math/asinh.hpp>
#include <kelvo/math/atanh.hpp>
#include <kelvo_testing/errno.hpp>
#include <kelvo_testing/floating_types.hpp>
#include <kelvo_testing/fp_bits.hpp>
#include <kelvo_testing/opaque.hpp>

#include <cerrno>
#include <cmath>
#include <limits>
#include <random>

using kelvo::math::policies::inner_policy;
using kelvo::math::policies::precision_53;
using kelvo::math::policies::precision_64;
using kelvo_testing::bits;
using kelvo_testing::call_with_errno;
using kelvo_testing::opaque;
namespace detail = kelvo::math::detail;

template <class T>
class InverseHyperbolic : public ::testing::Test {};
TYPED_TEST_SUITE(InverseHyperbolic, kelvo_testing::floating_types);

TYPED_TEST(InverseHyperbolic, SpecialArguments)
{
    using T = TypeParam;
    T const inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
    T const tiny = std::numeric_limits<T>::denorm_min();
    struct {
        char const* name;
        T (*f)(T);
        T x, want;
        int want_errno;
    } const cases[] = {
        {"asinh", precision<T>::asinh, T(0), T(0), 0},
        {"asinh", precision<T>::asinh, -T(0), -T(0), 0},
        {"asinh", precision<T>::asinh, nan, nan, EDOM},
        {"asinh", precision<T>::asinh, inf, inf, ERANGE},
        {"asinh", precision<T>::asinh, -inf, -inf, ERANGE},
        {"asinh", precision<T>::asinh, tiny, tiny, ERANGE},  // subnormal result
        {"asinh", precision<T>::asinh, -tiny, -tiny, ERANGE},
        {"acosh", precision<T>::acosh, T(1), T(0), 0},
        {"acosh", precision<T>::acosh, std::nextafter(T(1), T(0)), nan, EDOM},
        {"acosh", precision<T>::acosh, T(0.5), nan, EDOM},
        {"acosh", precision<T>::acosh, -inf, nan, EDOM},
        {"acosh", precision<T>::acosh, nan, nan, EDOM},
        {"acosh", precision<T>::acosh, inf, inf, ERANGE},
        {"atanh", precision<T>::atanh, T(1), inf, ERANGE},
        {"atanh", precision<T>::atanh, T(-1), -inf, ERANGE},
        {"atanh", precision<T>::atanh, std::nextafter(T(1), T(2)), nan, EDOM},
        {"atanh", precision<T>::atanh, inf, nan, EDOM},
        {"atanh", precision<T>::atanh, -inf, nan, EDOM},
        {"atanh", precision<T>::atanh, nan, nan, EDOM},
        {"atanh", precision<T>::atanh, -T(0), -T(0), 0},
        {"atanh", precision<T>::atanh, tiny, tiny, ERANGE},
        {"atanh", precision<T>::atanh, T(2), nan, EDOM},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << "(" << std::hexfloat << c.x << ")");
        expect_exact_result(call_with_errno([&] { return c.f(c.x); }), c.want, c.want_errno);
    }
}

TEST(InverseHyperbolic, AtanhPolesInLongDoubleStartWithinEpsilonOfOne)
{
    long double const below_one = 0x1.fffffffffffffffep-1L;  // 1 - 2^-64 > 1 - epsilon
    auto const pole = call_with_errno([&] { return kelvo_atanhl(below_one); });
    EXPECT_EQ(pole.value, INFINITY);
    EXPECT_EQ(pole.error, ERANGE);
    auto const negative_pole = call_with_errno([&] { return kelvo_atanhl(-below_one); });
    EXPECT_EQ(negative_pole.value, -INFINITY);
    EXPECT_EQ(negative_pole.error, ERANGE);
    auto const finite = call_with_errno([] { return kelvo_atanhl(0x1.fffffffffffffffcp-1L); });  // 1 - 2^-63
    EXPECT_NEAR(double(finite.value), 22.1807097779182499, 1e-13);
    EXPECT_EQ(finite.error, 0);
    // In double the argument below 1 is an ordinary one.
    auto const in_double = call_with_errno([] { return kelvo_atanh(0x1.fffffffffffffp-1); });
    EXPECT_NEAR(in_double.value, 18.714973875118524, 1e-13);
    EXPECT_EQ(in_double.error, 0);
}

// Each border value against the formula of the branch it must take and,
// where the neighbouring branch's formula differs there, against that too.
TEST(InverseHyperbolic, BranchBordersInDoubleEvaluation)
{
    inner_policy const pol;
    auto const asinh = [&](double x) { return detail::asinh_imp(opaque(x), pol); };
    auto const log_form = [](double x) {
        x = opaque(x);
        return std::log(std::sqrt(x * x + 1) + x);
    };
    auto const log1p_form = [&](double x) {
        x = opaque(x);
        double const s = kelvo::math::expm1(std::log1p(x * x) * 0.5, pol);
        return std::log1p(x + s);
    };
    auto const asymptotic = [](double x) {
        x = opaque(x);
        return (std::log(x) + 0x1.62e42fefa39efp-1) + 1 / ((4 * x) * x);
    };
    double const half = opaque(0.5), one_and_a_half = opaque(1.5);
    double const fourth_root_eps = 0.0001220703125;
    struct {
        char const* what;
        double got, want, other;
    } const cases[] = {
        {"asinh at epsilon^(1/4): log1p form", asinh(fourth_root_eps), log1p_form(fourth_root_eps),
         log_form(fourth_root_eps)},
        {"asinh at 0.5: log form", asinh(0.5), log_form(0.5), NAN},
        {"asinh at 2^26: log form", asinh(67108864), log_form(67108864), asymptotic(67108864)},
        {"asinh above 2^26: asymptotic form", asinh(67108872), asymptotic(67108872), log_form(67108872)},
        {"acosh at 1.5: log form", detail::acosh_imp(one_and_a_half, pol),
         std::log(std::sqrt(one_and_a_half * one_and_a_half - 1) + one_and_a_half), NAN},
        {"atanh at 0.5: log form", detail::atanh_imp(half, pol), std::log((half + 1) / (1 - half)) * 0.5,
         (std::log1p(half) - std::log1p(-half)) * 0.5},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(bits(c.got), bits(c.want));
        if (!std::isnan(c.other)) {
            EXPECT_NE(bits(c.got), bits(c.other));
        }
    }
    // The exported float functions narrow exactly these values.
    EXPECT_EQ(kelvo_asinhf(67108864.0f), float(asinh(67108864)));
    EXPECT_EQ(kelvo_asinhf(67108872.0f), float(asinh(67108872)));
    EXPECT_EQ(kelvo_asinhf(0.0001220703125f), float(asinh(fourth_root_eps)));
    double const below_one_and_a_half = opaque(1.4999999f);
    double const y = below_one_and_a_half - 1;
    EXPECT_EQ(bits(detail::acosh_imp(below_one_and_a_half, pol)), bits(std::log1p(std::sqrt(y * y + (y + y)) + y)));
    EXPECT_EQ(kelvo_acoshf(1.5f), float(detail::acosh_imp(one_and_a_half, pol)));
}

TEST(InverseHyperbolic, LongDoubleEvaluationUsesTheSixtyFourBitExpm1)
{
    // asinh's nested expm1 runs on long double values in the double library
    // too, so it takes the 64-bit set, not the 53-bit one of kelvo_expm1.
    inner_policy const pol;
    long double const x = opaque(0.3L), t = x * x;
    long double const arg = std::log1p(t) * 0.5L;
    long double const with64 = std::log1p(x + detail::expm1_imp(arg, pol, precision_64()));
    long double const with53 = std::log1p(x + detail::expm1_imp(arg, pol, precision_53()));
    ASSERT_NE(with64, with53);
    EXPECT_EQ(detail::asinh_imp(x, pol), with64);
    EXPECT_EQ(kelvo_asinhl(x), with64);
    // The double library, at an argument where the two sets still differ
    // after narrowing to double. Which arguments those are rests on the last
    // bits of the platform's log1pl, which differ between processors, so the
    // search starts from one known to work and takes the first that does here.
    double xd = 0x1.60dda64906fd8p-3, double64 = 0, double53 = 0;
    for (int step = 0; step < 1000 && double64 == double53; ++step) {
        if (step > 0)
            xd = std::nextafter(xd, 1.0);
        long double const x_wide = opaque(static_cast<long double>(xd));
        long double const arg_wide = std::log1p(x_wide * x_wide) * 0.5L;
        double64 = double(std::log1p(x_wide + detail::expm1_imp(arg_wide, pol, precision_64())));
        double53 = double(std::log1p(x_wide + detail::expm1_imp(arg_wide, pol, precision_53())));
    }
    ASSERT_NE(double64, double53) << "no argument near 0x1.60dda64906fd8p-3 tells the two sets apart";
    EXPECT_EQ(kelvo_asinh(xd), double64);
    // At 0.5 the double library's atanh takes the log form in long double.
    long double const y = opaque(0.5L);
    EXPECT_EQ(bits(detail::atanh_imp(y, pol)), bits(std::log((y + 1) / (1 - y)) * 0.5L));
    EXPECT_EQ(kelvo_atanh(0.5), double(std::log((y + 1) / (1 - y)) * 0.5L));
}

TEST(InverseHyperbolic, NegativeAsinhChecksItsInnerResult)
{
    // The negative branch narrows the inner asinh from E to E: an infinite
    // magnitude is reported before the outer conversion, a finite one is not.
    inner_policy const pol;
    auto const negative = call_with_errno([&] { return detail::asinh_imp(-double(INFINITY), pol); });
    EXPECT_EQ(negative.value, -INFINITY);
    EXPECT_EQ(negative.error, ERANGE);
    auto const positive = call_with_errno([&] { return detail::asinh_imp(double(INFINITY), pol); });
    EXPECT_EQ(positive.value, INFINITY);
    EXPECT_EQ(positive.error, 0);
    auto const finite = call_with_errno([&] { return detail::asinh_imp(-1e300L, pol); });
    EXPECT_TRUE(std::isfinite(finite.value));
    EXPECT_EQ(finite.error, 0);
}

TYPED_TEST(InverseHyperbolic, AsinhIsOdd)
{
    using T = TypeParam;
    std::mt19937_64 engine(3);
    std::uniform_int_distribution<int> exponent(-40, 60);
    std::uniform_real_distribution<long double> unit(0.5L, 1);
    for (int i = 0; i < 2000; ++i) {
        T const x = std::ldexp(static_cast<T>(unit(engine)), exponent(engine));
        ASSERT_EQ(bits(precision<T>::asinh(-x)), bits(T(-precision<T>::asinh(x)))) << std::hexfloat << x;
    }
}
