// The three precisions as GoogleTest types, each with the exported functions
// of its library, so one typed test covers all three deliverables.
#pragma once

#include <kelvo/math/c99.hpp>

#include <gtest/gtest.h>

template <class T>
struct c99;

template <>
struct c99<float> {
    static float copysign(float x, float y) { return kelvo_copysignf(x, y); }
    static float fmax(float x, float y) { return kelvo_fmaxf(x, y); }
    static float fmin(float x, float y) { return kelvo_fminf(x, y); }
};
template <>
struct c99<double> {
    static double copysign(double x, double y) { return kelvo_copysign(x, y); }
    static double fmax(double x, double y) { return kelvo_fmax(x, y); }
    static double fmin(double x, double y) { return kelvo_fmin(x, y); }
};
template <>
struct c99<long double> {
    static long double copysign(long double x, long double y) { return kelvo_copysignl(x, y); }
    static long double fmax(long double x, long double y) { return kelvo_fmaxl(x, y); }
    static long double fmin(long double x, long double y) { return kelvo_fminl(x, y); }
};

using math_types = ::testing::Types<float, double, long double>;
