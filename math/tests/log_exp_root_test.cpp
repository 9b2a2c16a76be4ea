// log1p, expm1, cbrt and hypot of each library: exact results and errno for
// the special arguments, the values the approximations must give before
// narrowing, and the iteration forms of cbrt at both ends of the range.
#include "elementary_functions.hpp"

#include <kelvo/math/cbrt.hpp>
#include <kelvo/math/expm1.hpp>
#include <kelvo_testing/errno.hpp>
#include <kelvo_testing/floating_types.hpp>
#include <kelvo_testing/fp_bits.hpp>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <limits>

using kelvo::math::policies::c_interface_policy;
using kelvo::math::policies::inner_policy;
using kelvo::math::policies::precision_53;
using kelvo::math::policies::precision_64;
using kelvo_testing::bits;
using kelvo_testing::call_with_errno;

namespace {

template <class T>
struct unary_case {
    char const* name;
    T (*f)(T);
    T x, want;
    int want_errno;
};

template <class T>
void check(unary_case<T> const& c)
{
    SCOPED_TRACE(::testing::Message() << c.name << "(" << std::hexfloat << c.x << ")");
    expect_exact_result(call_with_errno([&] { return c.f(c.x); }), c.want, c.want_errno);
}

}  // namespace

template <class T>
class LogExpRoot : public ::testing::Test {};
TYPED_TEST_SUITE(LogExpRoot, kelvo_testing::floating_types);

TYPED_TEST(LogExpRoot, SpecialArguments)
{
    using T = TypeParam;
    T const inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
    T const tiny = std::numeric_limits<T>::denorm_min();
    unary_case<T> const cases[] = {
        {"log1p", precision<T>::log1p, T(-1), -inf, ERANGE},
        {"log1p", precision<T>::log1p, T(-1.5), nan, EDOM},
        {"log1p", precision<T>::log1p, -inf, nan, EDOM},
        {"log1p", precision<T>::log1p, -T(0), -T(0), 0},
        {"log1p", precision<T>::log1p, inf, inf, 0},
        {"log1p", precision<T>::log1p, T(0), T(0), 0},
        {"expm1", precision<T>::expm1, T(0), T(0), 0},
        {"expm1", precision<T>::expm1, -T(0), -T(0), 0},
        {"expm1", precision<T>::expm1, T(100000), inf, ERANGE},
        {"expm1", precision<T>::expm1, inf, inf, ERANGE},
        {"expm1", precision<T>::expm1, T(-100), T(-1), 0},
        {"expm1", precision<T>::expm1, -inf, T(-1), 0},
        {"expm1", precision<T>::expm1, nan, nan, 0},
        {"expm1", precision<T>::expm1, tiny, tiny, ERANGE},  // subnormal result
        {"expm1", precision<T>::expm1, -tiny, -tiny, ERANGE},
        {"cbrt", precision<T>::cbrt, -T(0), -T(0), 0},
        {"cbrt", precision<T>::cbrt, inf, inf, 0},
        {"cbrt", precision<T>::cbrt, -inf, -inf, 0},
        {"cbrt", precision<T>::cbrt, nan, nan, EDOM},
    };
    for (auto const& c : cases)
        check(c);
}

// Exact in the float and double libraries, where the iteration runs in a
// wider type; the long double iteration may end one ulp away.
TYPED_TEST(LogExpRoot, CbrtOfExactCubes)
{
    using T = TypeParam;
    T const ulps = sizeof(T) > sizeof(double) ? 1 : 0;
    int const far = std::numeric_limits<T>::max_exponent > 3 * 64 ? 70 : 25;  // float has no binade 2^192
    struct {
        T x, want;
    } const cases[] = {
        {T(27), T(3)},
        {T(-8), T(-2)},
        {T(0.125), T(0.5)},
        {T(1), T(1)},
        {T(-1000), T(-10)},
        {std::ldexp(T(1), 3 * 40), std::ldexp(T(1), 40)},  // within 64 binades: integer scaling
        {std::ldexp(T(1), -3 * 30), std::ldexp(T(1), -30)},
        {std::ldexp(T(27), 3 * far), std::ldexp(T(3), far)},  // beyond them: ldexp
        {std::ldexp(T(27), -3 * far), std::ldexp(T(3), -far)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "cbrt(" << std::hexfloat << c.x << ")");
        auto const got = call_with_errno([&] { return precision<T>::cbrt(c.x); });
        T const ulp = std::ldexp(std::numeric_limits<T>::epsilon(), std::ilogb(c.want));
        EXPECT_LE(std::fabs(got.value - c.want), ulps * ulp) << std::hexfloat << got.value;
        EXPECT_EQ(got.error, 0);
    }
}

TYPED_TEST(LogExpRoot, Hypot)
{
    using T = TypeParam;
    T const inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
    T const max = std::numeric_limits<T>::max();
    struct {
        T x, y, want;
        int want_errno;
    } const cases[] = {
        {T(3), T(4), T(5), 0},
        {T(-4), T(3), T(5), 0},
        {T(0), T(0), T(0), 0},
        {-T(0), -T(0), T(0), 0},
        {T(1e-30), T(1), T(1), 0},  // negligible: no square root
        {T(-7), T(0), T(7), 0},
        {inf, nan, inf, ERANGE},
        {nan, -inf, inf, ERANGE},
        {T(1), inf, inf, ERANGE},
        {nan, T(1), nan, 0},
        {T(1), nan, nan, 0},
        {max, max, inf, 0},  // the product overflows without a report
        {max / 2, max / 2, max / 2 * std::sqrt(T(2)), 0},
        {std::numeric_limits<T>::denorm_min() * 3, std::numeric_limits<T>::denorm_min() * 4,
         std::numeric_limits<T>::denorm_min() * 5, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "hypot(" << std::hexfloat << c.x << ", " << c.y << ")");
        expect_exact_result(call_with_errno([&] { return precision<T>::hypot(c.x, c.y); }), c.want, c.want_errno);
    }
}

TEST(LogExpRoot, Expm1RationalValuesBeforeNarrowing)
{
    namespace detail = kelvo::math::detail;
    // The float library's 53-bit set in double.
    EXPECT_EQ(detail::expm1_imp(0.25, inner_policy(), precision_53()), 0.2840254166877415);
    EXPECT_EQ(detail::expm1_imp(-0.25, inner_policy(), precision_53()), -0.22119921692859512);
    EXPECT_EQ(detail::expm1_imp(0.5, inner_policy(), precision_53()), 0.6487212707001282);  // not > 0.5
    EXPECT_EQ(kelvo_expm1f(0.5f), 0.6487213f);
    // The double library runs the same double coefficients in long double;
    // the long double library has its own set. Both are within an ulp of
    // the exact value, and differ from each other.
    long double const exact = 0.284025416687741484073420568062436458336L;
    long double const set53 = detail::expm1_imp(0.25L, inner_policy(), precision_53());
    long double const set64 = detail::expm1_imp(0.25L, inner_policy(), precision_64());
    EXPECT_NEAR(double(set53), double(exact), 1e-16);
    EXPECT_NEAR(set64, exact, 2e-19L);
    EXPECT_NE(set53, set64);
    EXPECT_EQ(kelvo_expm1(0.25), double(set53));
    EXPECT_EQ(kelvo_expm1l(0.25L), set64);
}

TEST(LogExpRoot, Expm1OverflowBoundsFollowTheResultType)
{
    auto const above = call_with_errno([] { return kelvo_expm1f(88.8f); });
    EXPECT_EQ(above.value, INFINITY);
    EXPECT_EQ(above.error, ERANGE);
    auto const below = call_with_errno([] { return kelvo_expm1f(88.7f); });
    EXPECT_TRUE(std::isfinite(below.value));
    EXPECT_EQ(below.error, 0);
    auto const above_double = call_with_errno([] { return kelvo_expm1(709.8); });
    EXPECT_EQ(above_double.value, INFINITY);
    EXPECT_EQ(above_double.error, ERANGE);
    // 709.78 is above the limit of double evaluation, but the double
    // library evaluates in long double.
    auto const below_double = call_with_errno([] { return kelvo_expm1(709.78); });
    EXPECT_NEAR(below_double.value, 1.7928227943945155e308, 1e293);
    EXPECT_EQ(below_double.error, 0);
    auto const large_ld = call_with_errno([] { return kelvo_expm1l(11355.0L); });
    EXPECT_TRUE(std::isfinite(large_ld.value));
    EXPECT_EQ(large_ld.error, 0);
    auto const limit_ld = call_with_errno([] { return kelvo_expm1l(11356.0L); });
    EXPECT_EQ(limit_ld.value, INFINITY);
    EXPECT_EQ(limit_ld.error, ERANGE);
}

TEST(LogExpRoot, CbrtOfTheExtremeValues)
{
    EXPECT_EQ(kelvo::math::detail::cbrt_imp(double(FLT_MAX), c_interface_policy()), 6981463519622.336);
    auto const fmax = call_with_errno([] { return kelvo_cbrtf(FLT_MAX); });
    EXPECT_EQ(fmax.value, 6981463572480.0f);
    EXPECT_EQ(fmax.error, 0);
    EXPECT_NEAR(kelvo_cbrt(DBL_MAX) / 5.6438030941223619735e102, 1.0, 2.3e-16);
    // frexp gives 1e4930 the exponent 16378, so the g^3 form still runs
    // there; from 2^16380 up the overflow-safe form takes over.
    struct {
        long double x, want;
    } const cases[] = {
        {1e4930L, 2.15443469003188372175929356652e1643L},
        {0x1p16380L, 0x1p5460L},
        {0x1p16383L, 0x1p5461L},
        {LDBL_MAX, 1.05961879473808327249317247581e1644L},
        {-LDBL_MAX, -1.05961879473808327249317247581e1644L},
        // Below MIN the g^3 form would square into a subnormal cube too
        // coarse to steer the iteration, so these take the other form as well.
        {0x1p-16443L, 0x1p-5481L},  // four times the smallest subnormal
        {27 * 0x1p-16443L, 3 * 0x1p-5481L},
        {-0x1p-16425L, -0x1p-5475L},
        {0x1p-16401L, 0x1p-5467L},
        {0x1p-16383L, 0x1p-5461L},  // the largest binade below MIN
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << c.x);
        auto const got = call_with_errno([&] { return kelvo_cbrtl(c.x); });
        EXPECT_LE(std::fabs(got.value / c.want - 1), 0x1p-63L) << std::hexfloat << got.value;
        EXPECT_EQ(got.error, 0);
    }
}
