// The error and gamma functions of each library, and the platform's, as
// members of one trait per precision, so that tests and reports are written
// once over float, double and long double.
#pragma once

#include <kelvo/math/c99.hpp>

#include <cmath>

template <class T>
struct erf_gamma;

template <>
struct erf_gamma<float> {
    static constexpr char const* name = "float";
    static float erf(float x) { return kelvo_erff(x); }
    static float erfc(float x) { return kelvo_erfcf(x); }
    static float tgamma(float x) { return kelvo_tgammaf(x); }
    static float lgamma(float x) { return kelvo_lgammaf(x); }
    static float platform_erf(float x) { return ::erff(x); }
    static float platform_erfc(float x) { return ::erfcf(x); }
    static float platform_tgamma(float x) { return ::tgammaf(x); }
    static float platform_lgamma(float x) { return ::lgammaf(x); }
};

template <>
struct erf_gamma<double> {
    static constexpr char const* name = "double";
    static double erf(double x) { return kelvo_erf(x); }
    static double erfc(double x) { return kelvo_erfc(x); }
    static double tgamma(double x) { return kelvo_tgamma(x); }
    static double lgamma(double x) { return kelvo_lgamma(x); }
    static double platform_erf(double x) { return ::erf(x); }
    static double platform_erfc(double x) { return ::erfc(x); }
    static double platform_tgamma(double x) { return ::tgamma(x); }
    static double platform_lgamma(double x) { return ::lgamma(x); }
};

template <>
struct erf_gamma<long double> {
    static constexpr char const* name = "long double";
    static long double erf(long double x) { return kelvo_erfl(x); }
    static long double erfc(long double x) { return kelvo_erfcl(x); }
    static long double tgamma(long double x) { return kelvo_tgammal(x); }
    static long double lgamma(long double x) { return kelvo_lgammal(x); }
    static long double platform_erf(long double x) { return ::erfl(x); }
    static long double platform_erfc(long double x) { return ::erfcl(x); }
    static long double platform_tgamma(long double x) { return ::tgammal(x); }
    static long double platform_lgamma(long double x) { return ::lgammal(x); }
};
