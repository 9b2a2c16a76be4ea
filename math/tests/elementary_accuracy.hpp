// The accuracy measurements of the elementary functions, shared by the
// bounded test and the report: for each function and precision the argument
// set, the exact value from MPFR and the errors of kelvo and the platform.
#pragma once

#include <kelvo/math/c99.hpp>
#include <kelvo_testing/mpfr_oracle.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <vector>

namespace elementary_accuracy {

using kelvo_testing::error_stats;

template <class T>
struct unary {
    char const* name;
    kelvo_testing::mpfr_unary exact;
    T (*kelvo)(T);
    T (*platform)(T);
    T lo, hi;              // swept in encoding order, so every binade counts alike
    T dense_lo, dense_hi;  // and uniformly here, where the approximations and branches lie
};

template <class T>
struct measured {
    char const* name;
    error_stats kelvo, platform;
};

template <class T>
std::vector<unary<T>> unary_functions();

template <class T>
T max_of()
{
    return std::numeric_limits<T>::max();
}

// The largest argument whose expm1 is finite in T, by type.
template <class T>
T expm1_top()
{
    return sizeof(T) == 4 ? T(88.7) : sizeof(T) == 8 ? T(709.7) : T(11355);
}

#define ELEMENTARY_ACCURACY_FUNCTIONS(T, s)                                                   \
    template <>                                                                               \
    inline std::vector<unary<T>> unary_functions<T>()                                         \
    {                                                                                         \
        using U = T;  /* a one-word name, so that U(1) is a cast also for long double */       \
        /* atanh has poles within epsilon of +-1 in long double */                            \
        U const below_one = 1 - std::numeric_limits<U>::epsilon();                            \
        return {                                                                              \
            {"log1p", mpfr_log1p, kelvo_log1p##s, ::log1p##s, std::nextafter(U(-1), U(0)), max_of<U>(), \
             U(-0.5), U(1)},                                                                  \
            {"expm1", mpfr_expm1, kelvo_expm1##s, ::expm1##s, -expm1_top<U>(), expm1_top<U>(), \
             U(-0.5), U(0.5)},                                                                \
            {"cbrt", mpfr_cbrt, kelvo_cbrt##s, ::cbrt##s, -max_of<U>(), max_of<U>(), U(0.5), U(8)}, \
            {"asinh", mpfr_asinh, kelvo_asinh##s, ::asinh##s, -max_of<U>(), max_of<U>(), U(-1), U(1)}, \
            {"acosh", mpfr_acosh, kelvo_acosh##s, ::acosh##s, U(1), max_of<U>(), U(1), U(3)},   \
            {"atanh", mpfr_atanh, kelvo_atanh##s, ::atanh##s, -below_one, below_one, U(-1), U(1)}, \
        };                                                                                    \
    }
ELEMENTARY_ACCURACY_FUNCTIONS(float, f)
ELEMENTARY_ACCURACY_FUNCTIONS(double, )
ELEMENTARY_ACCURACY_FUNCTIONS(long double, l)
#undef ELEMENTARY_ACCURACY_FUNCTIONS

// Normal results only: subnormal results are rounded in a coarser grid and
// say nothing about the algorithm.
template <class T>
void add(error_stats& stats, long double x, T got, kelvo_testing::mpfr_number const& exact)
{
    if (mpfr_regular_p(exact.get()) && std::fabs(exact.to<T>()) < std::numeric_limits<T>::min())
        return;
    stats.add(x, kelvo_testing::ulp_error(got, exact));
}

template <class T>
measured<T> measure(unary<T> const& f, std::size_t n)
{
    measured<T> m{f.name, {}, {}};
    auto arguments = kelvo_testing::encoding_sweep(f.lo, f.hi, n - n / 2);
    for (T x : kelvo_testing::uniform_arguments(f.dense_lo, f.dense_hi, n / 2))
        if (x >= f.lo && x <= f.hi)
            arguments.push_back(x);
    for (T x : arguments) {
        auto const exact = kelvo_testing::exact(f.exact, x);
        add(m.kelvo, x, f.kelvo(x), exact);
        add(m.platform, x, f.platform(x), exact);
    }
    return m;
}

template <class T>
struct hypot_functions;
template <>
struct hypot_functions<float> {
    static float kelvo(float x, float y) { return kelvo_hypotf(x, y); }
    static float platform(float x, float y) { return ::hypotf(x, y); }
};
template <>
struct hypot_functions<double> {
    static double kelvo(double x, double y) { return kelvo_hypot(x, y); }
    static double platform(double x, double y) { return ::hypot(x, y); }
};
template <>
struct hypot_functions<long double> {
    static long double kelvo(long double x, long double y) { return kelvo_hypotl(x, y); }
    static long double platform(long double x, long double y) { return ::hypotl(x, y); }
};

// Pairs from one sweep over every magnitude, the second argument shuffled,
// so that ratios from near 1 to far beyond epsilon occur.
template <class T>
measured<T> measure_hypot(std::size_t n)
{
    measured<T> m{"hypot", {}, {}};
    auto const xs = kelvo_testing::encoding_sweep(-max_of<T>(), max_of<T>(), n);
    auto ys = xs;
    std::shuffle(ys.begin(), ys.end(), std::mt19937_64(5));
    for (std::size_t i = 0; i < xs.size(); ++i) {
        // Near pairs too: y within a few binades of x.
        T const x = xs[i], y = i % 2 ? ys[i] : x * T(0.75) + ys[i] * std::numeric_limits<T>::epsilon();
        auto const exact = kelvo_testing::exact(mpfr_hypot, x, y);
        add(m.kelvo, x, hypot_functions<T>::kelvo(x, y), exact);
        add(m.platform, x, hypot_functions<T>::platform(x, y), exact);
    }
    return m;
}

}  // namespace elementary_accuracy
