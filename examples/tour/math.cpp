// Tour section: the math libraries' classification, sign and extreme
// functions, and how errors show up in errno.
#include "tour.hpp"

#include <kelvo/math/c99.hpp>
#include <kelvo/math/fpclassify.hpp>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>

namespace {

// Prints one group of results after another: classification, signs and extremes, errno, then the
// elementary, error and gamma functions through two helpers. Classification results pass through a
// small switch that turns the FP_ constants into words. Where errno is on show, it is set to 0
// first, since a successful call leaves the old value in place. Changes to the stream's number
// format are undone by the helper that makes them, so later lines print as usual.
char const* class_name(int c)
{
    switch (c) {
    case FP_NAN:
        return "nan";
    case FP_INFINITE:
        return "infinite";
    case FP_ZERO:
        return "zero";
    case FP_SUBNORMAL:
        return "subnormal";
    case FP_NORMAL:
        return "normal";
    }
    return "?";
}

// An x87 encoding that no arithmetic produces: exponent set, integer bit clear.
long double unnormal()
{
    // Zeroes the value first, then sets its ten bytes by hand: eight of significand and, at offset
    // 8, two of sign and exponent. This relies on the little-endian x87 layout.
    long double x = 0;
    // Only bit 62 is set. A normal number with this exponent needs bit 63, the explicit integer
    // bit.
    std::uint64_t const significand = 0x4000000000000000u;
    std::uint16_t const sign_exponent = 0x3fff;
    std::memcpy(&x, &significand, 8);
    std::memcpy(reinterpret_cast<char*>(&x) + 8, &sign_exponent, 2);
    return x;
}

// One line per family of the elementary functions.
void run_elementary(std::ostream& out)
{
    out << "elementary functions:\n";
    // The default six digits would print both results as 1e-10; twelve show 9.9999999995e-11 and
    // 1.00000000005e-10. The old precision is kept and put back below.
    auto const precision = out.precision(12);
    out << "  log1p(1e-10) = " << kelvo_log1p(1e-10) << ", expm1(1e-10) = " << kelvo_expm1(1e-10)
        << " (no cancellation near zero)\n";
    out.precision(precision);
    // Squaring 3e200 would give 9e400, past the double limit of about 1.8e308, although the
    // result, 5e200, fits.
    out << "  cbrt(-27) = " << kelvo_cbrt(-27.0) << ", hypot(3e200, 4e200) = " << kelvo_hypot(3e200, 4e200)
        << " (no intermediate overflow)\n";
    out << "  asinh(1) = " << kelvo_asinh(1.0) << ", acosh(2) = " << kelvo_acosh(2.0)
        << ", atanh(0.5) = " << kelvo_atanh(0.5) << "\n";
    errno = 0;
    double const pole = kelvo_atanh(1.0);
    out << "  atanh(1) = " << pole << ", errno " << errno << " (ERANGE)\n";
    // round takes halves away from zero, giving -3, while trunc drops the fraction, giving -2.
    out << "  round(-2.5) = " << kelvo_round(-2.5) << ", trunc(-2.9) = " << kelvo_trunc(-2.9)
        << ", lround(1e30) = " << kelvo_lround(1e30) << " (saturated, ERANGE)\n";
    // Hex output makes a single-bit step visible: 1 + 2^-52 ends in a lone 1 that six decimal
    // digits would hide.
    out << std::hexfloat << "  nextafter(1, 2) = " << kelvo_nextafter(1.0, 2.0)
        << ", nexttowardf(0, 1) = " << kelvo_nexttowardf(0.0f, 1.0L) << std::defaultfloat << "\n";
}

// erf, erfc, tgamma and lgamma side by side in double, and what a pole does.
void erf_gamma_values(std::ostream& out)
{
    out << "error and gamma functions:\n";
    char line[160];
    std::snprintf(line, sizeof line, "  %6s %22s %22s %22s %22s\n", "x", "erf", "erfc", "tgamma", "lgamma");
    out << line;
    for (double x : {-1.5, 0.5, 1.0, 2.5, 10.0}) {
        // 17 significant digits are enough to tell any two doubles apart.
        std::snprintf(line, sizeof line, "  %6.2f %22.17g %22.17g %22.17g %22.17g\n", x, kelvo_erf(x), kelvo_erfc(x),
                      kelvo_tgamma(x), kelvo_lgamma(x));
        out << line;
    }
    // Both results need the long double range: erfc(100) is near 1e-4345 and gamma(1000.5) near
    // 1e2566, far outside what a double holds.
    std::snprintf(line, sizeof line, "  erfcl(100) = %Lg, tgammal(1000.5) = %Lg\n", kelvo_erfcl(100.0L),
                  kelvo_tgammal(1000.5L));
    out << line;
    errno = 0;
    double const pole = kelvo_tgamma(-2.0);
    // Saved at once, because the stream output that follows may itself change errno.
    int const pole_errno = errno;
    out << "  tgamma(-2) = " << pole << ", errno " << pole_errno << (pole_errno == EDOM ? " (EDOM: a pole)" : "")
        << "\n";
    errno = 0;
    // gamma(40) is 39!, about 2e46, above the float maximum of about 3.4e38.
    float const big = kelvo_tgammaf(40.0f);
    int const big_errno = errno;
    out << "  tgammaf(40) = " << big << ", errno " << big_errno << (big_errno == ERANGE ? " (ERANGE: overflow)" : "")
        << "\n";
}

void run(std::ostream& out)
{
    namespace tr1 = kelvo::math::tr1;
    out << "classification:\n";
    struct {
        char const* label;
        long double x;
    } const values[] = {
        {"-0.0", -0.0L},     {"1e-4940 (subnormal)", 1e-4940L},        {"LDBL_MAX", LDBL_MAX},
        {"-inf", -INFINITY}, {"unnormal 80-bit encoding", unnormal()},
    };
    for (auto const& v : values)
        out << "  fpclassify<long double>(" << v.label << ") = " << class_name(tr1::fpclassify(v.x)) << ", signbit "
            << tr1::signbit(v.x) << "\n";
    // The argument's type selects the format: 1e-40 is below the smallest normal float, about
    // 1.18e-38, but would be normal as a double.
    out << "  fpclassify<float>(1e-40f) = " << class_name(tr1::fpclassify(1e-40f)) << "\n";
    out << "  fpclassify<double>(NaN) = " << class_name(tr1::fpclassify(std::nan(""))) << "\n";

    out << "signs and extremes:\n";
    out << "  copysign(3, -0.0) = " << kelvo_copysign(3.0, -0.0) << "\n";
    // A NaN compares false with everything, so its sign can only be seen through signbit.
    out << "  signbit(copysign(NaN, -1)) = " << std::signbit(kelvo_copysign(std::nan(""), -1.0)) << "\n";
    out << "  fmax(NaN, 1) = " << kelvo_fmax(std::nan(""), 1.0) << ", fmin(1, NaN) = " << kelvo_fmin(1.0, std::nan(""))
        << "\n";
    out << "  fmax(+0, -0) = " << kelvo_fmaxf(0.0f, -0.0f) << ", fmax(-0, +0) = " << kelvo_fmaxf(-0.0f, 0.0f)
        << " (equal arguments give the first)\n";

    out << "errno:\n";
    errno = 0;
    double const larger = kelvo_fmax(1.0, 2.0);
    out << "  fmax(1, 2) = " << larger << ", errno " << errno << " (a success never touches errno)\n";

    run_elementary(out);
    erf_gamma_values(out);
}

tour::section const math_section(10, "math: classification, special functions and errno", run);

}  // namespace
