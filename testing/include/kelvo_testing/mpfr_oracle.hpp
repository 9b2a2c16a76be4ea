// MPFR as the oracle for the math tests: exact values at 256 bits, errors in
// units in the last place of the result type, and argument sweeps.
#pragma once

#include <mpfr.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace kelvo_testing {

class mpfr_number {
public:
    static constexpr mpfr_prec_t default_precision = 256;

    explicit mpfr_number(mpfr_prec_t precision = default_precision);
    explicit mpfr_number(float x, mpfr_prec_t precision = default_precision);
    explicit mpfr_number(double x, mpfr_prec_t precision = default_precision);
    explicit mpfr_number(long double x, mpfr_prec_t precision = default_precision);
    mpfr_number(mpfr_number const& other);
    mpfr_number& operator=(mpfr_number const& other);
    ~mpfr_number();

    mpfr_ptr get() { return value; }
    mpfr_srcptr get() const { return value; }

    // Rounded to nearest in T.
    template <class T>
    T to() const;

    std::string to_string(int digits = 25) const;

private:
    mpfr_t value;
};

using mpfr_unary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
using mpfr_binary = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

template <class T>
mpfr_number exact(mpfr_unary f, T x);
template <class T>
mpfr_number exact(mpfr_binary f, T x, T y);

// |got - exact| in ulps of T at the exact value (the ulp below MIN is the
// smallest subnormal). A NaN against a NaN, or an infinity of the right sign
// against an exact value beyond MAX, is 0; any other disagreement in kind is
// infinite.
template <class T>
double ulp_error(T got, mpfr_number const& exact);

// |got - exact| as a plain number, for results near a zero of the function
// where ulps say nothing.
template <class T>
double absolute_error(T got, mpfr_number const& exact);

// Maximum and mean of a series of errors, with the argument of the maximum.
struct error_stats {
    double max = 0;
    double sum = 0;
    std::size_t count = 0;
    long double worst_argument = 0;

    void add(long double argument, double error);
    double mean() const { return count ? sum / double(count) : 0; }
};
std::ostream& operator<<(std::ostream& os, error_stats const& s);

// n arguments from lo to hi (inclusive), evenly spaced in encoding order, so
// that every binade between them is sampled alike.
template <class T>
std::vector<T> encoding_sweep(T lo, T hi, std::size_t n);

// n arguments uniformly distributed in value on [lo, hi], reproducible from seed.
template <class T>
std::vector<T> uniform_arguments(T lo, T hi, std::size_t n, std::uint64_t seed = 1);

}  // namespace kelvo_testing
