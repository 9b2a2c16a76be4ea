// The exported classification instantiations of each library, over ordinary
// values and, for long double, the non-canonical x87 encodings.
#include "precision.hpp"

#include <kelvo/math/fpclassify.hpp>
#include <kelvo_testing/floating_types.hpp>
#include <kelvo_testing/fp_bits.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using kelvo_testing::long_double_from_bits;
namespace tr1 = kelvo::math::tr1;

// The typed cases are registered per type under names such as Classification/0, so the plain TEST
// cases below form a separate suite although they share the name.
template <class T>
class Classification : public ::testing::Test {};
TYPED_TEST_SUITE(Classification, kelvo_testing::floating_types);

// Each value has one expected category, and the answers wanted from the other predicates are
// derived from it, so they can't contradict each other.
TYPED_TEST(Classification, OrdinaryValues)
{
    using T = TypeParam;
    using L = std::numeric_limits<T>;
    struct {
        T x;
        int want;
    } const cases[] = {
        {T(0), FP_ZERO},
        {-T(0), FP_ZERO},
        {L::denorm_min(), FP_SUBNORMAL},
        {-L::denorm_min(), FP_SUBNORMAL},
        {L::min() - L::denorm_min(), FP_SUBNORMAL},  // largest subnormal
        {L::min(), FP_NORMAL},
        {-L::max(), FP_NORMAL},
        {L::max(), FP_NORMAL},
        {T(1), FP_NORMAL},
        {L::infinity(), FP_INFINITE},
        {-L::infinity(), FP_INFINITE},
        {L::quiet_NaN(), FP_NAN},
        {-L::quiet_NaN(), FP_NAN},
        {L::signaling_NaN(), FP_NAN},
        {-L::signaling_NaN(), FP_NAN},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << c.x);
        EXPECT_EQ(tr1::fpclassify(c.x), c.want);
        EXPECT_EQ(tr1::isnan(c.x), c.want == FP_NAN);
        EXPECT_EQ(tr1::isinf(c.x), c.want == FP_INFINITE);
        EXPECT_EQ(tr1::isfinite(c.x), c.want != FP_NAN && c.want != FP_INFINITE);
        EXPECT_EQ(tr1::isnormal(c.x), c.want == FP_NORMAL);
        // The sign can't be taken from a comparison with zero: -0 equals 0, and a NaN is
        // unordered. std::signbit serves as the reference.
        EXPECT_EQ(tr1::signbit(c.x), std::signbit(c.x));
    }
}

TEST(Classification, SmallestSubnormalOfEachType)
{
    // The suffixes matter, because they select the overload: 2^-149 is subnormal as a float but
    // would be a normal number as a double, and 2^-1074 likewise in long double.
    EXPECT_EQ(tr1::fpclassify(0x1p-149f), FP_SUBNORMAL);
    EXPECT_EQ(tr1::fpclassify(0x1p-1074), FP_SUBNORMAL);
    EXPECT_EQ(tr1::fpclassify(0x1p-16445L), FP_SUBNORMAL);
}

// The x87 unit rejects encodings with a nonzero exponent and the integer bit
// clear, so they compare unordered; a pseudo-denormal compares as the normal
// value 2^-16382 times its significand.
TEST(Classification, NonCanonicalLongDoubleEncodings)
{
    // Bit 15 of sign_exponent is the sign and the rest the biased exponent; bit 63 of the
    // significand is the explicit integer bit. The unnormal has exponent 0x3fff with that bit
    // clear, the pseudo-denormals exponent 0 with it set.
    struct {
        char const* name;
        std::uint16_t sign_exponent;
        std::uint64_t significand;
        int want;
    } const cases[] = {
        {"pseudo-denormal", 0x0000, 0x8000000000000001u, FP_NORMAL},
        {"negative pseudo-denormal", 0x8000, 0x8000000000000000u, FP_NORMAL},
        {"unnormal", 0x3fff, 0x4000000000000000u, FP_NAN},
        {"pseudo-infinity", 0x7fff, 0x0000000000000000u, FP_NAN},
        {"pseudo-NaN", 0x7fff, 0x4000000000000000u, FP_NAN},
        {"negative pseudo-NaN", 0xffff, 0x0000000000000001u, FP_NAN},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        long double const x = long_double_from_bits(c.sign_exponent, c.significand);
        EXPECT_EQ(tr1::fpclassify(x), c.want);
        EXPECT_EQ(tr1::isnan(x), c.want == FP_NAN);
        EXPECT_EQ(tr1::isnormal(x), c.want == FP_NORMAL);
        // This holds because the table wants only FP_NORMAL or FP_NAN. A row with a zero or a
        // subnormal would need another condition.
        EXPECT_EQ(tr1::isfinite(x), c.want == FP_NORMAL);
        EXPECT_FALSE(tr1::isinf(x));
        // The sign is expected from the encoding even where the value counts as a NaN: 0xffff has
        // bit 15 set, 0x7fff does not.
        EXPECT_EQ(tr1::signbit(x), (c.sign_exponent & 0x8000) != 0);
    }
}

TEST(Classification, SignbitOfNegativeNaNs)
{
    EXPECT_TRUE(tr1::signbit(-std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(tr1::signbit(-std::numeric_limits<double>::quiet_NaN()));
    // The two long double patterns are quiet NaNs that differ only in the sign bit.
    EXPECT_TRUE(tr1::signbit(long_double_from_bits(0xffff, 0xc000000000000000u)));
    EXPECT_FALSE(tr1::signbit(long_double_from_bits(0x7fff, 0xc000000000000000u)));
}
