// nextafter and nexttoward of each library: steps at powers of two, the
// scaled path below the min-shift value, the smallest step under the SSE
// flush-to-zero and denormals-are-zero modes, the error table, and agreement
// with the platform's nextafter over many random values.
#include "elementary_functions.hpp"

#include <kelvo/math/next.hpp>
#include <kelvo_testing/errno.hpp>
#include <kelvo_testing/floating_types.hpp>
#include <kelvo_testing/fp_bits.hpp>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

using kelvo_testing::bits;
using kelvo_testing::call_with_errno;

namespace {

// Sets MXCSR for one call and restores it before anything is compared: with
// DAZ set the comparisons themselves would treat subnormals as zero.
template <class F>
auto with_mxcsr(unsigned mode_bits, F&& f)
{
    unsigned const saved = __builtin_ia32_stmxcsr();
    // 0x8040 covers both flush bits, so a mode of 0 turns both off whatever the caller had set,
    // while the rounding mode and exception masks carry over from the saved word.
    __builtin_ia32_ldmxcsr((saved & ~0x8040u) | mode_bits);
    auto const result = f();
    __builtin_ia32_ldmxcsr(saved);
    return result;
}

// Bit 15 makes SSE operations return zero for a subnormal result, and bit 6 makes them read a
// subnormal operand as zero. x87 arithmetic ignores both.
constexpr unsigned ftz = 0x8000, daz = 0x0040;

}  // namespace

// The fixture holds no state and is there because a typed suite needs a class template. GoogleTest
// registers the typed tests as Neighbours/0 and so on, which keeps them apart from the plain TESTs
// of the same name below.
template <class T>
class Neighbours : public ::testing::Test {};
TYPED_TEST_SUITE(Neighbours, kelvo_testing::floating_types);

TYPED_TEST(Neighbours, StepsOfOneUlpAroundPowersOfTwo)
{
    using T = TypeParam;
    int const p = std::numeric_limits<T>::digits;
    // The spacing of T just above 1 and just below it. For float p is 24, so up is 2^-23 and down
    // is 2^-24, half as much because the binade below 1 is twice as fine.
    T const up = std::ldexp(T(1), 1 - p), down = std::ldexp(T(1), -p);
    T const min = std::numeric_limits<T>::min(), max = std::numeric_limits<T>::max();
    // Wanted values are built from the spacing of the binade stepped into. 3 lies in [2, 4), where
    // it is 2 * up; the one under max is 2^(max_exponent - p), for float 2^104.
    struct {
        T x, y, want;
    } const cases[] = {
        {T(1), T(2), 1 + up},
        {T(1), T(0), 1 - down},  // toward zero: the spacing of the binade below
        {T(-1), T(0), -1 + down},
        {T(-1), T(-2), -1 - up},
        {T(2), T(2), T(2)},
        {T(0), -T(0), T(0)},  // equal: x itself
        {-T(0), T(0), -T(0)},
        {T(3), T(4), 3 + 2 * up},
        {std::numeric_limits<T>::infinity(), T(0), max},
        {-std::numeric_limits<T>::infinity(), T(0), -max},
        {max, T(0), max - std::ldexp(T(1), std::numeric_limits<T>::max_exponent - p - 1) * 2},
        {min, T(1), min + std::numeric_limits<T>::denorm_min()},
        {std::ldexp(T(1), 20), T(0), std::ldexp(1 - down, 20)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << c.x << " toward " << c.y);
        auto const after = call_with_errno([&] { return precision<T>::nextafter(c.x, c.y); });
        auto const toward = call_with_errno([&] { return precision<T>::nexttoward(c.x, c.y); });
        // Compared as bits because 0 == -0 would let a lost sign of zero pass in the two rows of
        // equal arguments.
        EXPECT_EQ(bits(after.value), bits(c.want));
        EXPECT_EQ(bits(toward.value), bits(c.want));
        EXPECT_EQ(after.error, 0);
        EXPECT_EQ(toward.error, 0);
    }
}

TYPED_TEST(Neighbours, ErrorsAndNaNs)
{
    using T = TypeParam;
    T const max = std::numeric_limits<T>::max(), inf = std::numeric_limits<T>::infinity();
    T const nan = std::numeric_limits<T>::quiet_NaN();
    int const p = std::numeric_limits<T>::digits;
    // Stepping past max overflows to infinity and reports ERANGE. With a NaN y the step goes down,
    // so inf gives max and 1 gives 1 - 2^-p, but -inf has nothing below it and is a domain error.
    struct {
        T x, y, want;
        int want_errno;
    } const cases[] = {
        {max, inf, inf, ERANGE},
        {-max, -inf, -inf, ERANGE},
        {nan, T(1), nan, EDOM},
        {nan, nan, nan, EDOM},
        {-inf, nan, nan, EDOM},
        {inf, nan, max, 0},
        {T(1), nan, 1 - std::ldexp(T(1), -p), 0},  // a NaN y steps down without a report
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << c.x << " toward " << c.y);
        auto const after = call_with_errno([&] { return precision<T>::nextafter(c.x, c.y); });
        auto const toward = call_with_errno([&] { return precision<T>::nexttoward(c.x, c.y); });
        expect_exact_result(after, c.want, c.want_errno);
        expect_exact_result(toward, c.want, c.want_errno);
    }
}

TYPED_TEST(Neighbours, SmallestStepFollowsFlushToZeroAndDenormalsAreZero)
{
    using T = TypeParam;
    T const tiny = std::numeric_limits<T>::denorm_min(), min = std::numeric_limits<T>::min();
    // With either bit set, denorm_min would be flushed or read back as zero, so the step from zero
    // has to be min. Long double expects the same, although its x87 arithmetic would keep the
    // subnormal.
    struct {
        unsigned mode;
        T want;
    } const cases[] = {{0, tiny}, {ftz, min}, {daz, min}, {ftz | daz, min}};
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "MXCSR mode bits 0x" << std::hex << c.mode);
        T const up = with_mxcsr(c.mode, [] { return precision<T>::nextafter(T(0), T(1)); });
        T const down = with_mxcsr(c.mode, [] { return precision<T>::nextafter(-T(0), T(-1)); });
        T const toward = with_mxcsr(c.mode, [] { return precision<T>::nexttoward(T(0), 1.0L); });
        EXPECT_EQ(bits(up), bits(c.want));
        EXPECT_EQ(bits(down), bits(T(-c.want)));
        EXPECT_EQ(bits(toward), bits(c.want));
    }
}

TYPED_TEST(Neighbours, SubnormalsStepByTheSmallestSubnormal)
{
    using T = TypeParam;
    T const tiny = std::numeric_limits<T>::denorm_min(), min = std::numeric_limits<T>::min();
    // The wanted zeros are +0 even when coming from -tiny, which only the comparison of bits below
    // can tell from -0.
    struct {
        T x, y, want;
    } const cases[] = {
        {-min, T(0), -(min - tiny)},  // the largest negative subnormal
        {min, T(0), min - tiny},     {tiny, T(1), 2 * tiny},
        {tiny, T(0), T(0)},          {-tiny, T(0), T(0)},  // x + d cancels to +0
        {3 * tiny, T(-1), 2 * tiny},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << c.x << " toward " << c.y);
        // The platform's ldexp may report the underflowing step itself, so
        // errno is not part of the expectation here.
        EXPECT_EQ(bits(precision<T>::nextafter(c.x, c.y)), bits(c.want));
    }
}

TEST(Neighbours, FloatBelowTheMinShiftValueStepsOnAScaledCopy)
{
    // Each value is 2^(min_exponent + digits): for float -125 + 24 = -101, for double -1021 + 53 =
    // -968, for long double -16381 + 64 = -16317.
    EXPECT_EQ(kelvo::math::detail::get_min_shift_value<float>(), 0x1p-101f);
    EXPECT_EQ(kelvo::math::detail::get_min_shift_value<double>(), 0x1p-968);
    EXPECT_EQ(kelvo::math::detail::get_min_shift_value<long double>(), 0x1p-16317L);
    // At 2^-110 the float spacing is 2^-133 upwards and 2^-134 downwards, both below the smallest
    // normal 2^-126, so the step itself is subnormal although x and the result are normal. The
    // rows at 2^-101 cross the threshold from either side.
    struct {
        float x, y, want;
    } const cases[] = {
        {0x1p-110f, 1, 0x1p-110f + 0x1p-133f},
        {0x1p-110f, 0, 0x1p-110f - 0x1p-134f},
        {-0x1p-110f, 0, -0x1p-110f + 0x1p-134f},
        {0x1.fffffep-102f, 1, 0x1p-101f},  // from just below the min-shift value
        {0x1p-101f, 0, 0x1.fffffep-102f},
        {0x1.000002p-126f, 0, 0x1p-126f},
        {0x1.8p-120f, -1, 0x1.8p-120f - 0x1p-143f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << c.x << " toward " << c.y);
        auto const got = call_with_errno([&] { return kelvo_nextafterf(c.x, c.y); });
        EXPECT_EQ(bits(got.value), bits(c.want));
        // Even a subnormal step must leave errno at 0 here, since the results are normal.
        EXPECT_EQ(got.error, 0);
    }
}

TEST(Neighbours, NexttowardDecidesTheDirectionInLongDouble)
{
    EXPECT_EQ(kelvo_nexttowardf(1, 2), 1 + 0x1p-23f);
    // Narrowing y to float first would make the arguments equal and return 1 unchanged. The double
    // case below does the same with 2^-60, which is under double's spacing of 2^-52 but fits a
    // 64-bit significand.
    EXPECT_EQ(kelvo_nexttowardf(1, 1 + 0x1p-40L), 1 + 0x1p-23f);  // y rounds to 1 in float
    EXPECT_EQ(kelvo_nexttowardf(1, 1 - 0x1p-40L), 1 - 0x1p-24f);
    EXPECT_EQ(kelvo_nexttowardf(1, 1), 1.0f);
    EXPECT_EQ(kelvo_nexttoward(1, 1 + 0x1p-60L), 1 + 0x1p-52);
    EXPECT_EQ(kelvo_nexttoward(1, 0), 1 - 0x1p-53);
    EXPECT_EQ(kelvo_nexttowardl(1, 1 + 0x1p-63L), 1 + 0x1p-63L);
}

TYPED_TEST(Neighbours, AgreesWithThePlatformOnRandomValues)
{
    using T = TypeParam;
    // The fixed seed repeats the same engine sequence in each run, so a mismatch can be
    // reproduced.
    std::mt19937_64 engine(7);
    std::uniform_int_distribution<int> exponent(std::numeric_limits<T>::min_exponent - 1,
                                                std::numeric_limits<T>::max_exponent - 1);
    std::uniform_real_distribution<long double> unit(-1, 1);
    int mismatches = 0;
    for (int i = 0; i < 40000; ++i) {
        // The factor is at most 1 in magnitude and the exponent at most max_exponent - 1, so x
        // cannot overflow. Small factors at the lowest exponents do give subnormals, which are
        // skipped below.
        T const x = std::ldexp(static_cast<T>(unit(engine)), exponent(engine));
        // Odd rounds step away from zero. In even rounds 8 gives y = 3 and -8 gives y = -5, both
        // towards zero, whereas a negative x above -2 gets a y below itself: -1 gives -1.5.
        T const y = i % 2 ? x * 2 : x / 2 - 1;  // both directions
        // Normal results only: there both agree with the platform whatever
        // its policy on underflow reports.
        T const want = std::nextafter(x, y);
        if (!std::isnormal(want) || !std::isnormal(x))
            continue;
        T const got = precision<T>::nextafter(x, y);
        // The increment runs only after a difference in bits, so mismatches counts them all while
        // just the first five are printed.
        if (bits(got) != bits(want) && ++mismatches <= 5)
            ADD_FAILURE() << std::hexfloat << x << " toward " << y << ": " << got << ", want " << want;
    }
    EXPECT_EQ(mismatches, 0);
}
