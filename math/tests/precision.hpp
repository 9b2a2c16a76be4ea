// Everything the math tests need of one precision: its name and bound
// column, each library's exported functions as static members, and the
// platform libm's functions of the same name as the peer, so that one typed
// test or report covers the three deliverables.
#pragma once

#include <kelvo/math/c99.hpp>

#include <cmath>

template <class T>
struct precision;

template <>
struct precision<float> {
    static constexpr char const* name = "float";
    static constexpr int column = 0;  // of the bounds in the accuracy plan
    static float acosh(float x) { return kelvo_acoshf(x); }
    static float asinh(float x) { return kelvo_asinhf(x); }
    static float atanh(float x) { return kelvo_atanhf(x); }
    static float cbrt(float x) { return kelvo_cbrtf(x); }
    static float copysign(float x, float y) { return kelvo_copysignf(x, y); }
    static float erf(float x) { return kelvo_erff(x); }
    static float erfc(float x) { return kelvo_erfcf(x); }
    static float expm1(float x) { return kelvo_expm1f(x); }
    static float fmax(float x, float y) { return kelvo_fmaxf(x, y); }
    static float fmin(float x, float y) { return kelvo_fminf(x, y); }
    static float hypot(float x, float y) { return kelvo_hypotf(x, y); }
    static float lgamma(float x) { return kelvo_lgammaf(x); }
    static long long llround(float x) { return kelvo_llroundf(x); }
    static float log1p(float x) { return kelvo_log1pf(x); }
    static long lround(float x) { return kelvo_lroundf(x); }
    static float nextafter(float x, float y) { return kelvo_nextafterf(x, y); }
    static float nexttoward(float x, long double y) { return kelvo_nexttowardf(x, y); }
    static float round(float x) { return kelvo_roundf(x); }
    static float tgamma(float x) { return kelvo_tgammaf(x); }
    static float trunc(float x) { return kelvo_truncf(x); }
    struct platform {
        static float log1p(float x) { return ::log1pf(x); }
        static float expm1(float x) { return ::expm1f(x); }
        static float cbrt(float x) { return ::cbrtf(x); }
        static float asinh(float x) { return ::asinhf(x); }
        static float acosh(float x) { return ::acoshf(x); }
        static float atanh(float x) { return ::atanhf(x); }
        static float hypot(float x, float y) { return ::hypotf(x, y); }
        static float erf(float x) { return ::erff(x); }
        static float erfc(float x) { return ::erfcf(x); }
        static float tgamma(float x) { return ::tgammaf(x); }
        static float lgamma(float x) { return ::lgammaf(x); }
    };
};

template <>
struct precision<double> {
    static constexpr char const* name = "double";
    static constexpr int column = 1;  // of the bounds in the accuracy plan
    static double acosh(double x) { return kelvo_acosh(x); }
    static double asinh(double x) { return kelvo_asinh(x); }
    static double atanh(double x) { return kelvo_atanh(x); }
    static double cbrt(double x) { return kelvo_cbrt(x); }
    static double copysign(double x, double y) { return kelvo_copysign(x, y); }
    static double erf(double x) { return kelvo_erf(x); }
    static double erfc(double x) { return kelvo_erfc(x); }
    static double expm1(double x) { return kelvo_expm1(x); }
    static double fmax(double x, double y) { return kelvo_fmax(x, y); }
    static double fmin(double x, double y) { return kelvo_fmin(x, y); }
    static double hypot(double x, double y) { return kelvo_hypot(x, y); }
    static double lgamma(double x) { return kelvo_lgamma(x); }
    static long long llround(double x) { return kelvo_llround(x); }
    static double log1p(double x) { return kelvo_log1p(x); }
    static long lround(double x) { return kelvo_lround(x); }
    static double nextafter(double x, double y) { return kelvo_nextafter(x, y); }
    static double nexttoward(double x, long double y) { return kelvo_nexttoward(x, y); }
    static double round(double x) { return kelvo_round(x); }
    static double tgamma(double x) { return kelvo_tgamma(x); }
    static double trunc(double x) { return kelvo_trunc(x); }
    struct platform {
        static double log1p(double x) { return ::log1p(x); }
        static double expm1(double x) { return ::expm1(x); }
        static double cbrt(double x) { return ::cbrt(x); }
        static double asinh(double x) { return ::asinh(x); }
        static double acosh(double x) { return ::acosh(x); }
        static double atanh(double x) { return ::atanh(x); }
        static double hypot(double x, double y) { return ::hypot(x, y); }
        static double erf(double x) { return ::erf(x); }
        static double erfc(double x) { return ::erfc(x); }
        static double tgamma(double x) { return ::tgamma(x); }
        static double lgamma(double x) { return ::lgamma(x); }
    };
};

template <>
struct precision<long double> {
    static constexpr char const* name = "long double";
    static constexpr int column = 2;  // of the bounds in the accuracy plan
    static long double acosh(long double x) { return kelvo_acoshl(x); }
    static long double asinh(long double x) { return kelvo_asinhl(x); }
    static long double atanh(long double x) { return kelvo_atanhl(x); }
    static long double cbrt(long double x) { return kelvo_cbrtl(x); }
    static long double copysign(long double x, long double y) { return kelvo_copysignl(x, y); }
    static long double erf(long double x) { return kelvo_erfl(x); }
    static long double erfc(long double x) { return kelvo_erfcl(x); }
    static long double expm1(long double x) { return kelvo_expm1l(x); }
    static long double fmax(long double x, long double y) { return kelvo_fmaxl(x, y); }
    static long double fmin(long double x, long double y) { return kelvo_fminl(x, y); }
    static long double hypot(long double x, long double y) { return kelvo_hypotl(x, y); }
    static long double lgamma(long double x) { return kelvo_lgammal(x); }
    static long long llround(long double x) { return kelvo_llroundl(x); }
    static long double log1p(long double x) { return kelvo_log1pl(x); }
    static long lround(long double x) { return kelvo_lroundl(x); }
    static long double nextafter(long double x, long double y) { return kelvo_nextafterl(x, y); }
    static long double nexttoward(long double x, long double y) { return kelvo_nexttowardl(x, y); }
    static long double round(long double x) { return kelvo_roundl(x); }
    static long double tgamma(long double x) { return kelvo_tgammal(x); }
    static long double trunc(long double x) { return kelvo_truncl(x); }
    struct platform {
        static long double log1p(long double x) { return ::log1pl(x); }
        static long double expm1(long double x) { return ::expm1l(x); }
        static long double cbrt(long double x) { return ::cbrtl(x); }
        static long double asinh(long double x) { return ::asinhl(x); }
        static long double acosh(long double x) { return ::acoshl(x); }
        static long double atanh(long double x) { return ::atanhl(x); }
        static long double hypot(long double x, long double y) { return ::hypotl(x, y); }
        static long double erf(long double x) { return ::erfl(x); }
        static long double erfc(long double x) { return ::erfcl(x); }
        static long double tgamma(long double x) { return ::tgammal(x); }
        static long double lgamma(long double x) { return ::lgammal(x); }
    };
};
