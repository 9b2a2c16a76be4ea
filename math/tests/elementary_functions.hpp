// The elementary functions of each library behind one name per precision,
// so that a typed test covers the three deliverables alike.
#pragma once

#include <kelvo/math/c99.hpp>
#include <kelvo_testing/errno.hpp>
#include <kelvo_testing/fp_bits.hpp>

#include <gtest/gtest.h>

#include <limits>

template <class T>
struct elementary;

template <>
struct elementary<float> {
    static float log1p(float x) { return kelvo_log1pf(x); }
    static float expm1(float x) { return kelvo_expm1f(x); }
    static float cbrt(float x) { return kelvo_cbrtf(x); }
    static float hypot(float x, float y) { return kelvo_hypotf(x, y); }
    static float asinh(float x) { return kelvo_asinhf(x); }
    static float acosh(float x) { return kelvo_acoshf(x); }
    static float atanh(float x) { return kelvo_atanhf(x); }
    static float round(float x) { return kelvo_roundf(x); }
    static float trunc(float x) { return kelvo_truncf(x); }
    static float nextafter(float x, float y) { return kelvo_nextafterf(x, y); }
    static float nexttoward(float x, long double y) { return kelvo_nexttowardf(x, y); }
    static long lround(float x) { return kelvo_lroundf(x); }
    static long long llround(float x) { return kelvo_llroundf(x); }
};
template <>
struct elementary<double> {
    static double log1p(double x) { return kelvo_log1p(x); }
    static double expm1(double x) { return kelvo_expm1(x); }
    static double cbrt(double x) { return kelvo_cbrt(x); }
    static double hypot(double x, double y) { return kelvo_hypot(x, y); }
    static double asinh(double x) { return kelvo_asinh(x); }
    static double acosh(double x) { return kelvo_acosh(x); }
    static double atanh(double x) { return kelvo_atanh(x); }
    static double round(double x) { return kelvo_round(x); }
    static double trunc(double x) { return kelvo_trunc(x); }
    static double nextafter(double x, double y) { return kelvo_nextafter(x, y); }
    static double nexttoward(double x, long double y) { return kelvo_nexttoward(x, y); }
    static long lround(double x) { return kelvo_lround(x); }
    static long long llround(double x) { return kelvo_llround(x); }
};
template <>
struct elementary<long double> {
    static long double log1p(long double x) { return kelvo_log1pl(x); }
    static long double expm1(long double x) { return kelvo_expm1l(x); }
    static long double cbrt(long double x) { return kelvo_cbrtl(x); }
    static long double hypot(long double x, long double y) { return kelvo_hypotl(x, y); }
    static long double asinh(long double x) { return kelvo_asinhl(x); }
    static long double acosh(long double x) { return kelvo_acoshl(x); }
    static long double atanh(long double x) { return kelvo_atanhl(x); }
    static long double round(long double x) { return kelvo_roundl(x); }
    static long double trunc(long double x) { return kelvo_truncl(x); }
    static long double nextafter(long double x, long double y) { return kelvo_nextafterl(x, y); }
    static long double nexttoward(long double x, long double y) { return kelvo_nexttowardl(x, y); }
    static long lround(long double x) { return kelvo_lroundl(x); }
    static long long llround(long double x) { return kelvo_llroundl(x); }
};

template <class T>
using fn = elementary<T>;

using elementary_types = ::testing::Types<float, double, long double>;

// A result and its errno against the expected ones, by encoding so that
// signs of zero count; every NaN expected is the positive default quiet NaN,
// which is also what NaN arguments (built from quiet_NaN) propagate.
template <class T>
void expect_result(kelvo_testing::with_errno<T> const& got, T want, int want_errno)
{
    using kelvo_testing::bits;
    EXPECT_EQ(bits(got.value), bits(want != want ? std::numeric_limits<T>::quiet_NaN() : want));
    EXPECT_EQ(got.error, want_errno);
}
