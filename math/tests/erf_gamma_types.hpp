// The error and gamma functions of each library beside the platform's, one
// trait per precision, so that tests and reports are written once over float,
// double and long double.
#pragma once

#include "math_test_types.hpp"

#include <cmath>

template <class T>
struct erf_gamma;

template <>
struct erf_gamma<float> : c99<float> {
    static float platform_erf(float x) { return ::erff(x); }
    static float platform_erfc(float x) { return ::erfcf(x); }
    static float platform_tgamma(float x) { return ::tgammaf(x); }
    static float platform_lgamma(float x) { return ::lgammaf(x); }
};

template <>
struct erf_gamma<double> : c99<double> {
    static double platform_erf(double x) { return ::erf(x); }
    static double platform_erfc(double x) { return ::erfc(x); }
    static double platform_tgamma(double x) { return ::tgamma(x); }
    static double platform_lgamma(double x) { return ::lgamma(x); }
};

template <>
struct erf_gamma<long double> : c99<long double> {
    static long double platform_erf(long double x) { return ::erfl(x); }
    static long double platform_erfc(long double x) { return ::erfcl(x); }
    static long double platform_tgamma(long double x) { return ::tgammal(x); }
    static long double platform_lgamma(long double x) { return ::lgammal(x); }
};
