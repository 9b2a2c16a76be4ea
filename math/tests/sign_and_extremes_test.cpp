// copysign, fmax and fmin of each library, compared by encoding so that signs
// of zero and NaN payloads count.
#include "precision.hpp"

#include <kelvo_testing/errno.hpp>
#include <kelvo_testing/floating_types.hpp>
#include <kelvo_testing/fp_bits.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>

using kelvo_testing::bits;
using kelvo_testing::call_with_errno;

namespace {

// A quiet NaN with a recognisable payload in the low significand bits.
template <class T>
T nan_with_payload(unsigned payload)
{
    T x = std::numeric_limits<T>::quiet_NaN();
    unsigned char b[sizeof(T)];
    std::memcpy(b, &x, sizeof(T));
    b[0] = static_cast<unsigned char>(payload);
    std::memcpy(&x, b, sizeof(T));
    return x;
}

}  // namespace

template <class T>
class SignAndExtremes : public ::testing::Test {};
TYPED_TEST_SUITE(SignAndExtremes, kelvo_testing::floating_types);

TYPED_TEST(SignAndExtremes, CopysignTakesOnlyTheSignBit)
{
    using T = TypeParam;
    T const nan = nan_with_payload<T>(0x5a);
    struct {
        T x, y, want;
    } const cases[] = {
        {T(3), -T(0), T(-3)},
        {-T(0), T(0), T(0)},
        {T(2), T(-1), T(-2)},
        {T(-2), T(1), T(2)},
        {std::numeric_limits<T>::infinity(), T(-5), -std::numeric_limits<T>::infinity()},
        {nan, T(-1), -nan},
        {-nan, T(1), nan},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << c.x << ", " << c.y);
        auto const [got, err] = call_with_errno([&] { return precision<T>::copysign(c.x, c.y); });
        EXPECT_EQ(bits(got), bits(c.want));
        EXPECT_EQ(err, 0);
    }
}

TYPED_TEST(SignAndExtremes, FmaxAndFmin)
{
    using T = TypeParam;
    T const nan1 = nan_with_payload<T>(1), nan2 = nan_with_payload<T>(2);
    struct {
        T x, y, max, min;
    } const cases[] = {
        {T(1), T(2), T(2), T(1)},
        {T(2), T(1), T(2), T(1)},
        {nan1, T(1), T(1), T(1)},
        {T(1), nan1, T(1), T(1)},
        {nan1, nan2, nan2, nan2},   // x NaN: y returned as it is
        {T(0), -T(0), T(0), T(0)},  // equal: the first argument
        {-T(0), T(0), -T(0), -T(0)},
        {-std::numeric_limits<T>::infinity(), T(-1), T(-1), -std::numeric_limits<T>::infinity()},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << c.x << ", " << c.y);
        auto const max = call_with_errno([&] { return precision<T>::fmax(c.x, c.y); });
        auto const min = call_with_errno([&] { return precision<T>::fmin(c.x, c.y); });
        EXPECT_EQ(bits(max.value), bits(c.max));
        EXPECT_EQ(bits(min.value), bits(c.min));
        EXPECT_EQ(max.error, 0);
        EXPECT_EQ(min.error, 0);
    }
}

TEST(SignAndExtremes, LongDoubleKeepsFullPrecision)
{
    // Differs from 1 only in the last of 64 significand bits: lost if any
    // form went through double.
    long double const above_one = 1.0L + 0x1p-63L;
    EXPECT_EQ(kelvo_fmaxl(1.0L, above_one), above_one);
    EXPECT_EQ(kelvo_fminl(above_one, 1.0L), 1.0L);
    EXPECT_EQ(kelvo_copysignl(above_one, -1.0L), -above_one);
}
