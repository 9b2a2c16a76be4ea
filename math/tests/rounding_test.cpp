// round, trunc, lround and llround of each library: the halfway and sign
// rules, saturation, the x87 control word left as the caller set it, and
// agreement with the platform's functions over many random values.
#include "elementary_functions.hpp"

#include <kelvo_testing/errno.hpp>
#include <kelvo_testing/floating_types.hpp>
#include <kelvo_testing/fp_bits.hpp>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using kelvo_testing::bits;
using kelvo_testing::call_with_errno;

namespace {

template <class T>
T max_of()
{
    return std::numeric_limits<T>::max();
}

// Random values of T for the comparison with the platform: arbitrary finite
// encodings (mostly large and integral), values with a fractional part up to
// 2^p, and exact halfway cases.
template <class T>
std::vector<T> random_values(std::size_t n)
{
    // The fixed seed gives the same values on every run with a given standard library, so a
    // reported mismatch can be reproduced.
    std::mt19937_64 engine(20240611);
    std::vector<T> out;
    int const p = std::numeric_limits<T>::digits;
    // From well below 1, where everything rounds to 0 or 1 in magnitude, to just past 2^p, where T
    // has no fractional bits left.
    std::uniform_int_distribution<int> exponent(-8, p + 1);
    std::uniform_real_distribution<long double> unit(-1, 1);
    while (out.size() < n) {
        std::uint64_t const r = engine();
        T x;
        // The kind follows the number of values kept, not of values drawn. A rejected value is
        // therefore drawn again as the same kind, and the three kinds keep equal shares.
        switch (out.size() % 3) {
        case 0:
            // The encoding is built from raw bits. For long double the top significand bit is
            // explicit and is forced on, because a normal exponent without it is an invalid x87
            // encoding. The remainder by 0xffff leaves out the sign and exponent pattern of
            // negative infinities and NaNs.
            if constexpr (sizeof(T) == 4)
                x = kelvo_testing::float_from_bits(std::uint32_t(r));
            else if constexpr (sizeof(T) == 8)
                x = kelvo_testing::double_from_bits(r);
            else
                x = kelvo_testing::long_double_from_bits(std::uint16_t(engine() % 0xffff), r | 0x8000000000000000u);
            break;
        case 1:
            x = static_cast<T>(std::ldexp(unit(engine), exponent(engine)));
            break;
        // For float p is 24, so r % 2^23 less 2^22 gives n from -4194304 to 4194303, and n + 0.5
        // fits in the significand. For long double the modulus is 2^63, hence the unsigned 64-bit
        // shift.
        default:
            // n + 0.5 with |n| < 2^(p-2) is exact in T.
            x = static_cast<T>(std::int64_t(r % (std::uint64_t(1) << (p - 1))) - (std::int64_t(1) << (p - 2))) + T(0.5);
            break;
        }
        // Random bits can still encode an infinity or a NaN. Those are dropped here and the loop
        // draws again until n values are kept.
        if (std::isfinite(x))
            out.push_back(x);
    }
    return out;
}

}  // namespace

// Empty on purpose: it only carries the type parameter, and each TYPED_TEST below runs once per
// type in the list.
template <class T>
class Rounding : public ::testing::Test {};
TYPED_TEST_SUITE(Rounding, kelvo_testing::floating_types);

TYPED_TEST(Rounding, RoundAndTruncOfFiniteValues)
{
    using T = TypeParam;
    // The classic trap for rounding by adding 0.5: in float the sum 1 - 2^-25 is a tie that goes
    // to 1, so truncating it would give 1 instead of 0.
    T const below_half = std::nextafter(T(0.5), T(0));
    struct {
        T x, round, trunc;
    } const cases[] = {
        {T(0.5), T(1), T(0)},
        {T(-0.5), T(-1), -T(0)},
        {T(1.5), T(2), T(1)},
        {T(2.5), T(3), T(2)},
        {T(-2.5), T(-3), T(-2)},
        {T(2.9), T(3), T(2)},
        {T(-2.9), T(-3), T(-2)},
        {below_half, T(0), T(0)},
        {-below_half, T(0), -T(0)},  // round gives +0 for every value in (-0.5, 0.5)
        {T(-0.3), T(0), -T(0)},
        {-T(0), T(0), -T(0)},
        {T(0), T(0), T(0)},
        {max_of<T>(), max_of<T>(), max_of<T>()},
        {-max_of<T>(), -max_of<T>(), -max_of<T>()},
        {std::numeric_limits<T>::denorm_min(), T(0), T(0)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << c.x);
        auto const round = call_with_errno([&] { return precision<T>::round(c.x); });
        auto const trunc = call_with_errno([&] { return precision<T>::trunc(c.x); });
        // Compared as bits because == takes +0 and -0 as equal, and the sign of zero is part of
        // the rule here: round(-0.3) gives +0 where trunc(-0.3) gives -0.
        EXPECT_EQ(bits(round.value), bits(c.round));
        EXPECT_EQ(bits(trunc.value), bits(c.trunc));
        EXPECT_EQ(round.error, 0);
        EXPECT_EQ(trunc.error, 0);
    }
}

TYPED_TEST(Rounding, NonFiniteArgumentsSaturateWithErange)
{
    using T = TypeParam;
    T const inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
    // The same limits serve lround and llround, which assumes that long has 64 bits.
    long long const lmax = LLONG_MAX, lmin = LLONG_MIN;
    // Both signs of NaN go to the low end, so the sign bit of a NaN must not influence the result.
    struct {
        T x, floating;
        long long integer;
    } const cases[] = {
        {inf, max_of<T>(), lmax},
        {-inf, -max_of<T>(), lmin},
        {nan, -max_of<T>(), lmin},  // a NaN is not greater than 0
        {-nan, -max_of<T>(), lmin},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x);
        auto const round = call_with_errno([&] { return precision<T>::round(c.x); });
        auto const trunc = call_with_errno([&] { return precision<T>::trunc(c.x); });
        auto const lround = call_with_errno([&] { return precision<T>::lround(c.x); });
        auto const llround = call_with_errno([&] { return precision<T>::llround(c.x); });
        EXPECT_EQ(bits(round.value), bits(c.floating));
        EXPECT_EQ(bits(trunc.value), bits(c.floating));
        EXPECT_EQ(lround.value, c.integer);
        EXPECT_EQ(llround.value, c.integer);
        for (int err : {round.error, trunc.error, lround.error, llround.error})
            EXPECT_EQ(err, ERANGE);
    }
}

TYPED_TEST(Rounding, LroundSaturatesOutsideTheLongRange)
{
    using T = TypeParam;
    // One more than LLONG_MAX, and as a power of two exact in every T.
    T const two_63 = std::ldexp(T(1), 63);
    // The step below 2^63 is 2^39 in float and 1024 in double, both integral. In long double it is
    // 0.5, so floor is needed to get from 2^63 - 0.5 to 2^63 - 1.
    T const below_two_63 = std::floor(std::nextafter(two_63, T(0)));  // the largest integral value
    // The range is not symmetric: 2^63 is already too large, while -2^63 is LLONG_MIN itself. The
    // next value of T beyond it, -2^63 - 1 in long double, is the first to report ERANGE on the
    // negative side. LLONG_MIN is thus expected both with and without an error, and only errno
    // tells the two apart.
    struct {
        T x;
        long long want;
        int want_errno;
    } const cases[] = {
        {T(2.5), 3, 0},
        {T(-2.5), -3, 0},
        {T(-0.4), 0, 0},
        {two_63, LLONG_MAX, ERANGE},
        {-two_63, LLONG_MIN, 0},  // in range: no report
        {below_two_63, static_cast<long long>(below_two_63), 0},
        {std::nextafter(-two_63, -T(1e30)), LLONG_MIN, ERANGE},
        {max_of<T>(), LLONG_MAX, ERANGE},
        {-max_of<T>(), LLONG_MIN, ERANGE},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << c.x);
        auto const lround = call_with_errno([&] { return precision<T>::lround(c.x); });
        auto const llround = call_with_errno([&] { return precision<T>::llround(c.x); });
        EXPECT_EQ(lround.value, c.want);
        EXPECT_EQ(llround.value, c.want);
        EXPECT_EQ(lround.error, c.want_errno);
        EXPECT_EQ(llround.error, c.want_errno);
    }
}

TEST(Rounding, ValuesAtTheEdgeOfTheFractionalRange)
{
    // The largest values that still have a fractional part, and the first
    // integral ones, on both sides of 2^(p-1).
    EXPECT_EQ(kelvo_round(4503599627370495.5), 4503599627370496.0);
    // 4503599627370495.5 is 2^52 - 0.5, where neighbouring doubles are 0.5 apart.
    EXPECT_EQ(kelvo_round(-4503599627370495.5), -4503599627370496.0);
    EXPECT_EQ(kelvo_trunc(4503599627370495.5), 4503599627370495.0);
    // 2^23 + 1 is odd and already integral. Adding 0.5 in float would tie and go to the even
    // 8388610, so such values must come back unchanged.
    EXPECT_EQ(kelvo_roundf(8388609.0f), 8388609.0f);
    EXPECT_EQ(kelvo_roundf(8388607.5f), 8388608.0f);
    EXPECT_EQ(kelvo_truncf(-8388607.5f), -8388607.0f);
    // This is 2^63 - 2^39, the largest float below 2^63, so it must convert exactly and not
    // saturate.
    EXPECT_EQ(kelvo_lroundf(9223371487098961920.0f), 9223371487098961920L);
    EXPECT_EQ(kelvo_roundl(4611686018427387903.5L), 4611686018427387904.0L);
    EXPECT_EQ(kelvo_truncl(-4611686018427387903.5L), -4611686018427387903.0L);
    // The result equals the saturated one, so errno staying 0 is what shows that the value was
    // converted and not clamped.
    auto const top = call_with_errno([] { return kelvo_lroundl(9223372036854775807.0L); });
    EXPECT_EQ(top.value, LLONG_MAX);  // 2^63 - 1 is exact in long double
    EXPECT_EQ(top.error, 0);
    // 2^63 - 0.5 rounds away from zero, out of range.
    auto const half_below = call_with_errno([] { return kelvo_llroundl(9223372036854775807.5L); });
    EXPECT_EQ(half_below.value, LLONG_MAX);
    EXPECT_EQ(half_below.error, ERANGE);
}

namespace {

// volatile keeps the compiler from merging two reads into one, which would hide a change made by
// the calls between them.
unsigned short x87_control_word()
{
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

// The new word stays in force for all later x87 arithmetic on this thread, so the caller has to
// load the old one again.
void set_x87_control_word(unsigned short cw)
{
    __asm__ volatile("fldcw %0" : : "m"(cw));
}

}  // namespace

TEST(Rounding, LongDoubleFormsKeepTheCallersX87ControlWord)
{
    unsigned short const original = x87_control_word();
    // Each rounding mode of the caller, with precision control left as it is.
    for (unsigned short mode : {0x0000, 0x0400, 0x0800, 0x0c00}) {
        // Bits 10 and 11 hold the rounding mode: nearest, down, up and toward zero in the order of
        // the loop. With the usual Linux word 0x037f, mode 0x0400 gives 0x077f.
        unsigned short const cw = static_cast<unsigned short>((original & ~0x0c00) | mode);
        set_x87_control_word(cw);
        // Results go into locals first and are checked after the original word is back, so the
        // test framework never runs under a changed rounding mode.
        long double const round = kelvo_roundl(-2.5L);
        // Truncating both signs exposes a caller's mode that leaks in: rounding up would turn 2.9
        // into 3, rounding down would turn -2.9 into -3, and nearest would spoil both.
        long double const trunc_down = kelvo_truncl(2.9L);
        long double const trunc_up = kelvo_truncl(-2.9L);
        long const lround = kelvo_lroundl(2.5L);
        long long const llround = kelvo_llroundl(-0.5L);
        // Must be read before the next line restores the word, or the comparison would pass
        // whatever the functions did.
        unsigned short const after = x87_control_word();
        set_x87_control_word(original);
        SCOPED_TRACE(::testing::Message() << "rounding control 0x" << std::hex << mode);
        EXPECT_EQ(after, cw);
        EXPECT_EQ(round, -3.0L);
        EXPECT_EQ(trunc_down, 2.0L);
        EXPECT_EQ(trunc_up, -2.0L);
        EXPECT_EQ(lround, 3);
        EXPECT_EQ(llround, -1);
    }
    EXPECT_EQ(x87_control_word(), original);
}

TYPED_TEST(Rounding, AgreesWithThePlatformOnRandomValues)
{
    using T = TypeParam;
    T const two_63 = std::ldexp(T(1), 63);
    int mismatches = 0;
    for (T x : random_values<T>(60000)) {
        T const round = precision<T>::round(x), trunc = precision<T>::trunc(x);
        T const platform_round = std::round(x);
        // The platform keeps the sign of a negative value rounding to zero;
        // ours gives +0.
        T const want_round = platform_round == 0 ? T(0) : platform_round;
        bool ok = bits(round) == bits(want_round) && bits(trunc) == bits(std::trunc(x));
        // std::llround has no specified result outside the range of long long, so the integer
        // forms are compared only inside it. The test uses the rounded value because 2^63 - 0.5
        // lies below the limit but rounds onto it.
        if (std::fabs(platform_round) < two_63 || platform_round == -two_63)
            ok = ok && precision<T>::lround(x) == std::llround(x) && precision<T>::llround(x) == std::llround(x);
        // Every mismatch is counted, but only the first five are printed; the total is checked
        // after the loop.
        if (!ok && ++mismatches <= 5)
            ADD_FAILURE() << std::hexfloat << "x = " << x << ": round " << round << ", trunc " << trunc;
    }
    EXPECT_EQ(mismatches, 0);
}
