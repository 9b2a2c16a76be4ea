// Where the error and gamma functions are measured against MPFR: for each
// precision, the intervals of the approximations, their borders, the tails
// and random arguments, each with the error bound the algorithm meets there.
#pragma once

#include "erf_gamma_types.hpp"

#include <kelvo_testing/mpfr_oracle.hpp>

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace erf_gamma_accuracy {

using kelvo_testing::mpfr_number;

enum class function { erf, erfc, tgamma, lgamma };

inline char const* name(function f)
{
    switch (f) {
    case function::erf: return "erf";
    case function::erfc: return "erfc";
    case function::tgamma: return "tgamma";
    case function::lgamma: return "lgamma";
    }
    return "?";
}

inline int mpfr_lgamma_abs(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd)
{
    int sign;
    return mpfr_lgamma(r, &sign, x, rnd);
}

inline kelvo_testing::mpfr_unary oracle(function f)
{
    switch (f) {
    case function::erf: return mpfr_erf;
    case function::erfc: return mpfr_erfc;
    case function::tgamma: return mpfr_gamma;
    case function::lgamma: return mpfr_lgamma_abs;
    }
    return nullptr;
}

// kelvo's function, or the platform's of the same name and precision.
template <class T>
T call(function f, T x, bool platform = false)
{
    using F = erf_gamma<T>;
    switch (f) {
    case function::erf: return platform ? F::platform_erf(x) : F::erf(x);
    case function::erfc: return platform ? F::platform_erfc(x) : F::erfc(x);
    case function::tgamma: return platform ? F::platform_tgamma(x) : F::tgamma(x);
    case function::lgamma: return platform ? F::platform_lgamma(x) : F::lgamma(x);
    }
    return T(0);
}

enum class sweep {
    encoding,  // evenly spaced in encoding order over [lo, hi]: every binade alike
    uniform,   // random, uniform in value over [lo, hi]
    around,    // the point lo and its neighbours on either side
    integers,  // every integer in [lo, hi]
};

// Errors are ulps of the result type; an absolute interval measures results
// below 1 in magnitude by their absolute error in units of epsilon instead,
// because near the zeros of log|Gamma| between negative integers the ulp
// shrinks without bound while the reflection's error does not.
struct interval {
    function f;
    char const* label;
    long double lo, hi;
    sweep kind;
    double bound;
    bool absolute = false;
};

template <class T>
std::vector<interval> plan();

template <class T>
std::vector<T> arguments(interval const& i, std::size_t n)
{
    switch (i.kind) {
    case sweep::encoding: return kelvo_testing::encoding_sweep<T>(T(i.lo), T(i.hi), n);
    case sweep::uniform: return kelvo_testing::uniform_arguments<T>(T(i.lo), T(i.hi), n);
    case sweep::around: {
        std::vector<T> out{T(i.lo)};
        T up = T(i.lo), down = T(i.lo);
        for (std::size_t k = 0; k < n / 2; ++k) {
            up = std::nextafter(up, std::numeric_limits<T>::infinity());
            down = std::nextafter(down, -std::numeric_limits<T>::infinity());
            out.push_back(up);
            out.push_back(down);
        }
        return out;
    }
    case sweep::integers: {
        std::vector<T> out;
        for (long double x = i.lo; x <= i.hi; x += 1)
            out.push_back(T(x));
        return out;
    }
    }
    return {};
}

template <class T>
double error(interval const& i, T got, mpfr_number const& exact)
{
    if (i.absolute && std::isfinite(got) && mpfr_cmp_ui(exact.get(), 1) < 0 && mpfr_cmp_si(exact.get(), -1) > 0)
        return kelvo_testing::absolute_error(got, exact) / std::numeric_limits<T>::epsilon();
    return kelvo_testing::ulp_error(got, exact);
}

// 128 bits are ample for errors in 64-bit ulps (MPFR rounds correctly at any
// precision), and MPFR's erfc is a hundred times slower at 256.
template <class T>
mpfr_number exact_value(function f, T x)
{
    constexpr mpfr_prec_t bits = 128;
    mpfr_number in(x, bits), out(bits);
    oracle(f)(out.get(), in.get(), MPFR_RNDN);
    return out;
}

// The maximum error of f (kelvo's or the platform's) over n arguments of i.
template <class T, class F>
kelvo_testing::error_stats measure(interval const& i, std::size_t n, F&& f)
{
    kelvo_testing::error_stats stats;
    bool const gamma = i.f == function::tgamma || i.f == function::lgamma;
    for (T x : arguments<T>(i, n)) {
        // Poles have their own tests: MPFR and the error policy differ there.
        if (gamma && x <= 0 && std::floor(x) == x)
            continue;
        mpfr_number const exact = exact_value(i.f, x);
        stats.add(x, error(i, T(f(x)), exact));
    }
    return stats;
}

}  // namespace erf_gamma_accuracy
