// checked_narrow's thresholds and order of tests, and the results and errno
// values of each kind of error under the errno-reporting policy.
#include <kelvo/math/checked_narrow.hpp>
#include <kelvo/math/policies/error_handling.hpp>
#include <kelvo/math/tools/promotion.hpp>
#include <kelvo_testing/errno.hpp>
#include <kelvo_testing/fp_bits.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <type_traits>

using kelvo::math::policies::c_interface_policy;
using kelvo::math::policies::checked_narrow;
using kelvo_testing::bits;
using kelvo_testing::call_with_errno;
namespace policies = kelvo::math::policies;

// The range tests must look at the value before it is narrowed. FLT_MAX + 2^102 narrows to FLT_MAX
// and FLT_MIN * (1 - 2^-30) to FLT_MIN, both ordinary floats, yet ERANGE is expected for each; a
// check of the result alone would miss them.
TEST(CheckedNarrow, FloatFromDouble)
{
    // One ulp at FLT_MAX is 2^104, so adding 2^102 is a quarter of an ulp and rounds back, while
    // 2^103 is the tie.
    struct {
        double in;
        float want;
        int want_errno;
    } const cases[] = {
        {1e39, INFINITY, ERANGE},  // above FLT_MAX
        {-1e39, -INFINITY, ERANGE},
        {double(FLT_MAX) + 0x1p102, FLT_MAX, ERANGE},   // above MAX, within half an ulp: rounds to it
        {double(FLT_MAX) + 0x1p103, INFINITY, ERANGE},  // exactly half an ulp: ties to even, up
        {double(INFINITY), INFINITY, ERANGE},
        {-1e-50, 0.0f, ERANGE},  // vanishes: +0 whatever the sign
        {1e-50, 0.0f, ERANGE},
        {1e-40, float(1e-40), ERANGE},                       // subnormal in float
        {double(FLT_MIN) * (1 - 0x1p-30), FLT_MIN, ERANGE},  // below MIN, rounds up to it
        {1e-30, float(1e-30), 0},                            // ordinary: errno left alone
        {double(FLT_MAX), FLT_MAX, 0},
        {-0.0, -0.0f, 0},       // zero stays zero with its sign
        {double(NAN), NAN, 0},  // a NaN passes unreported
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << c.in);
        // The conversion is passed as a lambda so that it runs inside the helper, which returns
        // its result together with errno.
        auto const [got, err] = call_with_errno([&] { return checked_narrow<float>(c.in); });
        // A NaN is accepted with any payload. Everything else is compared by bits, because ==
        // can't tell the zeros apart: -1e-50 must give +0, where a plain cast gives -0, while -0.0
        // must keep its sign.
        if (std::isnan(c.want))
            EXPECT_TRUE(std::isnan(got));
        else
            EXPECT_EQ(bits(got), bits(c.want));
        EXPECT_EQ(err, c.want_errno);
    }
}

TEST(CheckedNarrow, DoubleFromLongDouble)
{
    // 2^1024 is the first power of two beyond DBL_MAX, and 1e-400 is far below the smallest
    // subnormal, 2^-1074. 2^-1060 is exact in double but still reported, being below 2^-1022. 1 +
    // 2^-60 loses its last bit silently: inexactness alone is not an error.
    struct {
        long double in;
        double want;
        int want_errno;
    } const cases[] = {
        {0x1p1024L, INFINITY, ERANGE}, {-1e-400L, 0.0, ERANGE},   {0x1p-1060L, 0x1p-1060, ERANGE},
        {0x1p-1022L, 0x1p-1022, 0},    {1.0L + 0x1p-60L, 1.0, 0},  // rounding within range is no error
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << c.in);
        auto const [got, err] = call_with_errno([&] { return checked_narrow<double>(c.in); });
        // No row holds a NaN, so bits can be compared throughout; this also demands +0 for
        // -1e-400.
        EXPECT_EQ(bits(got), bits(c.want));
        EXPECT_EQ(err, c.want_errno);
    }
}

// With the evaluation type equal to the result type only infinities and
// subnormals can be reported.
TEST(CheckedNarrow, SameTypeReportsOnlyInfinitiesAndSubnormals)
{
    // No want column is needed, since each value must come back unchanged. LDBL_MAX and LDBL_MIN
    // fix the limits as inclusive: neither is reported, while 2^-16400, below LDBL_MIN = 2^-16382,
    // is.
    struct {
        long double in;
        int want_errno;
    } const cases[] = {
        {-INFINITY, ERANGE}, {LDBL_MAX, 0}, {0x1p-16400L, ERANGE}, {LDBL_MIN, 0}, {0.0L, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hexfloat << c.in);
        auto const [got, err] = call_with_errno([&] { return checked_narrow<long double>(c.in); });
        EXPECT_EQ(bits(got), bits(c.in));
        EXPECT_EQ(err, c.want_errno);
    }
}

TEST(ErrorPolicy, ResultsAndErrnoOfEachKind)
{
    c_interface_policy const pol;
    auto const domain = call_with_errno([&] { return policies::raise_domain_error<float>(pol); });
    // A NaN is unequal to itself, so the bits are compared. This pattern is the positive quiet NaN
    // with no further payload.
    EXPECT_EQ(bits(domain.value), 0x7fc00000u);
    EXPECT_EQ(domain.error, EDOM);
    auto const pole = call_with_errno([&] { return policies::raise_pole_error<double>(pol); });
    // A pole is reported like a domain error, as NaN with EDOM, and not as an infinity with
    // ERANGE.
    EXPECT_EQ(bits(pole.value), 0x7ff8000000000000u);
    EXPECT_EQ(pole.error, EDOM);
    auto const nan_ld = policies::raise_domain_error<long double>(pol);
    // The x87 format stores its integer bit, so the quiet NaN has the top two significand bits
    // set. The outer parentheses are needed: the preprocessor would otherwise split the macro
    // argument at the comma inside the braces.
    EXPECT_EQ(bits(nan_ld), (kelvo_testing::ld_bits{0xc000000000000000u, 0x7fff}));
    auto const overflow = call_with_errno([&] { return policies::raise_overflow_error<double>(pol); });
    EXPECT_EQ(overflow.value, INFINITY);
    EXPECT_EQ(overflow.error, ERANGE);
    auto const under = call_with_errno([&] { return policies::raise_total_underflow_error<float>(pol); });
    // Comparing bits demands +0; a comparison of values would accept -0 as well.
    EXPECT_EQ(bits(under.value), 0u);
    EXPECT_EQ(under.error, ERANGE);
    // This kind takes the result as an argument and returns it unchanged, adding only errno.
    // 2^-140 is subnormal in float, whose smallest normal is 2^-126.
    auto const subnormal = call_with_errno([&] { return policies::raise_subnormal_error(0x1p-140f, pol); });
    EXPECT_EQ(subnormal.value, 0x1p-140f);
    EXPECT_EQ(subnormal.error, ERANGE);
}

TEST(ErrorPolicy, RoundingErrorSaturatesTowardTheArgument)
{
    c_interface_policy const pol;
    // The floating lower limit is -DBL_MAX, not DBL_MIN, which is the smallest positive normal
    // value.
    struct {
        double argument;
        long long want_integer;
        double want_floating;
    } const cases[] = {
        {1e300, LLONG_MAX, DBL_MAX},
        {-1e300, LLONG_MIN, -DBL_MAX},
        {NAN, LLONG_MIN, -DBL_MAX},  // a NaN is not greater than 0
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.argument);
        auto const integer =
            call_with_errno([&] { return policies::raise_rounding_error<long long>(c.argument, pol); });
        EXPECT_EQ(integer.value, c.want_integer);
        EXPECT_EQ(integer.error, ERANGE);
        // The same argument picks the side for a floating result type; only the value is checked
        // here.
        EXPECT_EQ(policies::raise_rounding_error<double>(c.argument, pol), c.want_floating);
    }
}

TEST(ErrorPolicy, EvaluationTypesAndPrecisionTags)
{
    using policies::evaluation_t;
    using policies::inner_policy;
    // The C interface evaluates float and double one type wider, which leaves checked_narrow a
    // real narrowing to do. long double has nothing wider here and gives the same-type case tested
    // above.
    static_assert(std::is_same_v<evaluation_t<float, c_interface_policy>, double>);
    static_assert(std::is_same_v<evaluation_t<double, c_interface_policy>, long double>);
    static_assert(std::is_same_v<evaluation_t<long double, c_interface_policy>, long double>);
    // The inner policy does not promote, so a nested call already running in the wider type stays
    // in it.
    static_assert(std::is_same_v<evaluation_t<float, inner_policy>, float>);
    static_assert(std::is_same_v<evaluation_t<double, inner_policy>, double>);
    // The tag for float is 53 and not 24, in line with its evaluation in double.
    static_assert(policies::precision_tag<float>::value == 53);
    static_assert(policies::precision_tag<double>::value == 53);
    static_assert(policies::precision_tag<long double>::value == 64);
    static_assert(c_interface_policy::subnormal_error_type::value == policies::report_errno);
    static_assert(c_interface_policy::total_underflow_error_type::value == policies::report_errno);
    static_assert(policies::report_errno == 1);
    SUCCEED();
}

TEST(ErrorPolicy, IgnoreErrorLeavesErrnoAlone)
{
    using quiet = policies::policy<policies::domain_error<policies::ignore_error>>;
    // The policy is a type built inside the lambda, so nothing is captured. Ignoring the error
    // drops only the report: the result is still NaN.
    auto const r = call_with_errno([] { return policies::raise_domain_error<double>(quiet()); });
    EXPECT_TRUE(std::isnan(r.value));
    EXPECT_EQ(r.error, 0);
}
