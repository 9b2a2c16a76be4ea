// The oracle's own measure: a wrong ulp size would make every accuracy bound
// meaningless, so check it where the answer is known.
#include <kelvo_testing/floating_types.hpp>
#include <kelvo_testing/mpfr_oracle.hpp>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

using namespace kelvo_testing;

// Feeds the oracle arguments whose errors can be worked out by hand and compares its answers with
// them. The typed tests run once for each floating type, covering neighbouring values, NaN and
// infinity, exact function results and argument sweeps. The last test needs no type parameter,
// since the statistics take their errors as double.
template <class T>
class MpfrOracle : public ::testing::Test {};
TYPED_TEST_SUITE(MpfrOracle, floating_types);

TYPED_TEST(MpfrOracle, NeighboursAreOneUlpApart)
{
    using T = TypeParam;
    using L = std::numeric_limits<T>;
    // L::min() has subnormals directly below it at the same spacing, so two steps down still
    // measure 2. Halving L::max() leaves room for a finite neighbour above.
    T const points[] = {T(1.5), T(-3), L::min(), L::max() / 2, L::denorm_min() * 5};
    for (T x : points) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << x);
        mpfr_number const exact(x);
        EXPECT_EQ(ulp_error(x, exact), 0.0);
        EXPECT_EQ(ulp_error(std::nextafter(x, L::infinity()), exact), 1.0);
        EXPECT_EQ(ulp_error(std::nextafter(std::nextafter(x, -L::infinity()), -L::infinity()), exact), 2.0);
    }
    // Just below a power of two the ulp is half the one above it.
    EXPECT_EQ(ulp_error(std::nextafter(T(1), T(0)), mpfr_number(T(1))), 0.5);
}

TYPED_TEST(MpfrOracle, SpecialValues)
{
    using T = TypeParam;
    using L = std::numeric_limits<T>;
    mpfr_number nan;  // MPFR numbers start as NaN
    EXPECT_EQ(ulp_error(L::quiet_NaN(), nan), 0.0);
    EXPECT_EQ(ulp_error(T(1), nan), INFINITY);
    mpfr_number huge(L::max());
    // Doubling stays finite in MPFR, whose exponent range is far wider than T's, so huge lies
    // beyond MAX without being an infinity itself.
    mpfr_mul_2si(huge.get(), huge.get(), 1, MPFR_RNDN);
    EXPECT_EQ(ulp_error(L::infinity(), huge), 0.0);
    EXPECT_EQ(ulp_error(-L::infinity(), huge), INFINITY);
    EXPECT_EQ(ulp_error(L::infinity(), mpfr_number(T(1))), INFINITY);
}

TYPED_TEST(MpfrOracle, ExactValuesAndAbsoluteError)
{
    using T = TypeParam;
    auto const root = exact(mpfr_sqrt, T(2));
    // A correctly rounded square root is off by at most half an ulp.
    EXPECT_LE(ulp_error(std::sqrt(T(2)), root), 0.5);
    EXPECT_NEAR(absolute_error(T(1.25), mpfr_number(T(1))), 0.25, 0);
    EXPECT_EQ(exact(mpfr_add, T(1), T(2)).template to<T>(), T(3));
}

TYPED_TEST(MpfrOracle, SweepsCoverTheirRangeInOrder)
{
    using T = TypeParam;
    // The range crosses zero, and the strict comparison below also rejects repeats, including -0
    // next to +0, which compare equal.
    auto const sweep = encoding_sweep(T(-8), T(1e-3), 1001);
    ASSERT_EQ(sweep.size(), 1001u);
    EXPECT_EQ(sweep.front(), T(-8));
    EXPECT_EQ(sweep.back(), T(1e-3));
    for (std::size_t i = 1; i < sweep.size(); ++i)
        ASSERT_LT(sweep[i - 1], sweep[i]) << i;
    auto const uniform = uniform_arguments(T(2), T(3), 500, 7);
    for (T x : uniform)
        ASSERT_TRUE(x >= T(2) && x <= T(3));
    EXPECT_EQ(uniform, uniform_arguments(T(2), T(3), 500, 7));
}

TEST(MpfrOracle, StatsKeepTheWorstArgument)
{
    // The largest error comes second, so keeping merely the first or last argument would fail; the
    // mean is 2.25 / 3 = 0.75.
    error_stats s;
    s.add(1, 0.25);
    s.add(2, 1.5);
    s.add(3, 0.5);
    EXPECT_EQ(s.max, 1.5);
    EXPECT_EQ(s.worst_argument, 2);
    EXPECT_DOUBLE_EQ(s.mean(), 0.75);
}
