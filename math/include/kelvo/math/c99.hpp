// The exported functions of the three math libraries: kelvo_<name>f in
// kelvo_math_c99f, kelvo_<name> in kelvo_math_c99, kelvo_<name>l in
// kelvo_math_c99l. None throws; errors are reported through errno only, as
// EDOM or ERANGE. Where results and errno differ from C99 and glibc is listed
// in docs/math-differences.md.
#pragma once

#include "kelvo/math/config.hpp"

extern "C" {
// @{
// As C99's acosh: the inverse hyperbolic cosine of x.
KELVO_MATH_DECL float kelvo_acoshf(float x) noexcept;
KELVO_MATH_DECL double kelvo_acosh(double x) noexcept;
KELVO_MATH_DECL long double kelvo_acoshl(long double x) noexcept;
// @}

// @{
// As C99's asinh: the inverse hyperbolic sine of x.
KELVO_MATH_DECL float kelvo_asinhf(float x) noexcept;
KELVO_MATH_DECL double kelvo_asinh(double x) noexcept;
KELVO_MATH_DECL long double kelvo_asinhl(long double x) noexcept;
// @}

// @{
// As C99's atanh: the inverse hyperbolic tangent of x.
KELVO_MATH_DECL float kelvo_atanhf(float x) noexcept;
KELVO_MATH_DECL double kelvo_atanh(double x) noexcept;
KELVO_MATH_DECL long double kelvo_atanhl(long double x) noexcept;
// @}

// @{
// As C99's cbrt: the cube root of x.
KELVO_MATH_DECL float kelvo_cbrtf(float x) noexcept;
KELVO_MATH_DECL double kelvo_cbrt(double x) noexcept;
KELVO_MATH_DECL long double kelvo_cbrtl(long double x) noexcept;
// @}

// @{
// As C99's copysign: x with the sign of y.
KELVO_MATH_DECL float kelvo_copysignf(float x, float y) noexcept;
KELVO_MATH_DECL double kelvo_copysign(double x, double y) noexcept;
KELVO_MATH_DECL long double kelvo_copysignl(long double x, long double y) noexcept;
// @}

// @{
// As C99's erf: the error function of x.
KELVO_MATH_DECL float kelvo_erff(float x) noexcept;
KELVO_MATH_DECL double kelvo_erf(double x) noexcept;
KELVO_MATH_DECL long double kelvo_erfl(long double x) noexcept;
// @}

// @{
// As C99's erfc: the complementary error function of x, 1 - erf(x).
KELVO_MATH_DECL float kelvo_erfcf(float x) noexcept;
KELVO_MATH_DECL double kelvo_erfc(double x) noexcept;
KELVO_MATH_DECL long double kelvo_erfcl(long double x) noexcept;
// @}

// @{
// As C99's expm1: e to the x, minus 1, accurate for small x.
KELVO_MATH_DECL float kelvo_expm1f(float x) noexcept;
KELVO_MATH_DECL double kelvo_expm1(double x) noexcept;
KELVO_MATH_DECL long double kelvo_expm1l(long double x) noexcept;
// @}

// @{
// As C99's fmax: the larger of x and y.
KELVO_MATH_DECL float kelvo_fmaxf(float x, float y) noexcept;
KELVO_MATH_DECL double kelvo_fmax(double x, double y) noexcept;
KELVO_MATH_DECL long double kelvo_fmaxl(long double x, long double y) noexcept;
// @}

// @{
// As C99's fmin: the smaller of x and y.
KELVO_MATH_DECL float kelvo_fminf(float x, float y) noexcept;
KELVO_MATH_DECL double kelvo_fmin(double x, double y) noexcept;
KELVO_MATH_DECL long double kelvo_fminl(long double x, long double y) noexcept;
// @}

// @{
// As C99's hypot: the square root of x * x + y * y, without undue overflow or
// underflow.
KELVO_MATH_DECL float kelvo_hypotf(float x, float y) noexcept;
KELVO_MATH_DECL double kelvo_hypot(double x, double y) noexcept;
KELVO_MATH_DECL long double kelvo_hypotl(long double x, long double y) noexcept;
// @}

// @{
// As C99's lgamma: the natural logarithm of the absolute value of the gamma
// function of x.
KELVO_MATH_DECL float kelvo_lgammaf(float x) noexcept;
KELVO_MATH_DECL double kelvo_lgamma(double x) noexcept;
KELVO_MATH_DECL long double kelvo_lgammal(long double x) noexcept;
// @}

// @{
// As C99's llround: x rounded to the nearest integer, halfway cases away from
// zero, as long long.
KELVO_MATH_DECL long long kelvo_llroundf(float x) noexcept;
KELVO_MATH_DECL long long kelvo_llround(double x) noexcept;
KELVO_MATH_DECL long long kelvo_llroundl(long double x) noexcept;
// @}

// @{
// As C99's log1p: the natural logarithm of 1 + x, accurate for small x.
KELVO_MATH_DECL float kelvo_log1pf(float x) noexcept;
KELVO_MATH_DECL double kelvo_log1p(double x) noexcept;
KELVO_MATH_DECL long double kelvo_log1pl(long double x) noexcept;
// @}

// @{
// As C99's lround: x rounded to the nearest integer, halfway cases away from
// zero, as long.
KELVO_MATH_DECL long kelvo_lroundf(float x) noexcept;
KELVO_MATH_DECL long kelvo_lround(double x) noexcept;
KELVO_MATH_DECL long kelvo_lroundl(long double x) noexcept;
// @}

// @{
// As C99's nextafter: the next value after x in its type in the direction of
// y.
KELVO_MATH_DECL float kelvo_nextafterf(float x, float y) noexcept;
KELVO_MATH_DECL double kelvo_nextafter(double x, double y) noexcept;
KELVO_MATH_DECL long double kelvo_nextafterl(long double x, long double y) noexcept;
// @}

// @{
// As C99's nexttoward: the next value after x in its type in the direction of
// y, a long double.
KELVO_MATH_DECL float kelvo_nexttowardf(float x, long double y) noexcept;
KELVO_MATH_DECL double kelvo_nexttoward(double x, long double y) noexcept;
KELVO_MATH_DECL long double kelvo_nexttowardl(long double x, long double y) noexcept;
// @}

// @{
// As C99's round: x rounded to the nearest integer, halfway cases away from
// zero.
KELVO_MATH_DECL float kelvo_roundf(float x) noexcept;
KELVO_MATH_DECL double kelvo_round(double x) noexcept;
KELVO_MATH_DECL long double kelvo_roundl(long double x) noexcept;
// @}

// @{
// As C99's tgamma: the gamma function of x.
KELVO_MATH_DECL float kelvo_tgammaf(float x) noexcept;
KELVO_MATH_DECL double kelvo_tgamma(double x) noexcept;
KELVO_MATH_DECL long double kelvo_tgammal(long double x) noexcept;
// @}

// @{
// As C99's trunc: x rounded toward zero.
KELVO_MATH_DECL float kelvo_truncf(float x) noexcept;
KELVO_MATH_DECL double kelvo_trunc(double x) noexcept;
KELVO_MATH_DECL long double kelvo_truncl(long double x) noexcept;
// @}
}  // extern "C"
