// Accuracy against MPFR, shared by the bounded test, the report and the
// exhaustive float run: the measured functions, the interval plan with a
// bound per precision, the arguments of each interval and the errors of
// kelvo or of the platform on them.
#pragma once

#include "precision.hpp"

#include <kelvo_testing/mpfr_oracle.hpp>

#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace accuracy {

// The functions measured against MPFR.
enum class function {
#define KELVO_MATH_FUNCTION(name, arguments, results)
#define KELVO_MATH_MEASURED_FUNCTION(name, arguments, results, oracle) name,
#include "exported_functions.def"
};

char const* name(function f);

// The measured functions in the order of their first rows in the plan, the
// order of the report.
std::vector<function> const& functions_in_plan_order();

bool takes_one_argument(function f);

// The gamma functions' poles, at zero and the negative integers, are left
// out of the measures: they have their own tests.
bool is_pole(function f, long double x);

// f at x, or at (x, y) when it takes two arguments.
template <class T>
T evaluate_at(T (*f)(T), T x, T)
{
    return f(x);
}
template <class T>
T evaluate_at(T (*f)(T, T), T x, T y)
{
    return f(x, y);
}

// kelvo's function of f in precision T, or the platform's; y is the second
// argument of hypot and unused by the others.
template <class T>
T call(function f, T x, T y, bool platform)
{
    using K = precision<T>;
    using P = typename K::platform;
    switch (f) {
#define KELVO_MATH_FUNCTION(name, arguments, results)
#define KELVO_MATH_MEASURED_FUNCTION(name, arguments, results, oracle)                                                 \
    case function::name:                                                                                               \
        return platform ? evaluate_at<T>(P::name, x, y) : evaluate_at<T>(K::name, x, y);
#include "exported_functions.def"
    }
    return T(0);
}

// The value of f at (x, y) from MPFR at 128 bits: ample for errors in 64-bit
// ulps (MPFR rounds correctly at any precision), and MPFR's erfc is a hundred
// times slower at 256.
kelvo_testing::mpfr_number exact_value(function f, long double x, long double y = 0);

enum class sweep {
    encoding,  // evenly spaced in encoding order over [lo, hi]: every binade alike
    uniform,   // random, uniform in value over [lo, hi]
    around,    // the point lo and its neighbours on either side
    integers,  // every integer in [lo, hi]
    pairs,     // hypot: an encoding sweep of [lo, hi] against itself shuffled
};

enum class error_measure {
    ulps,         // in ulps of the result type
    normal_ulps,  // the same, leaving out subnormal results: they are rounded in
                  // a coarser grid and say nothing about the algorithm
    // Results below 1 in magnitude by their absolute error in units of
    // epsilon, because near the zeros of log|Gamma| between negative integers
    // the ulp shrinks without bound while the reflection's error does not.
    absolute_below_one,
};

// No bound in this precision: the interval is not measured there.
inline constexpr double not_measured = -1;

// A limit that rounds to zero in the measured type means its smallest
// subnormal of that sign, and one beyond its range its largest finite value,
// so that one row can name "from the smallest subnormal" or "to MAX" for all
// three precisions.
struct interval {
    function f;
    char const* label;
    long double lo, hi;
    sweep kind;
    double bounds[3];  // float, double, long double
    error_measure measure = error_measure::ulps;

    template <class T>
    double bound() const
    {
        return bounds[precision<T>::column];
    }
};

// Every measured interval: the approximations, their borders, the tails and
// random arguments, each with the bound in ulps the algorithm meets there.
std::vector<interval> const& plan();

// The plan's intervals measured in T.
template <class T>
std::vector<interval> plan_for()
{
    std::vector<interval> rows;
    for (interval const& i : plan())
        if (i.bound<T>() != not_measured)
            rows.push_back(i);
    return rows;
}

template <class T>
std::vector<std::pair<T, T>> arguments(interval const& i, std::size_t n);

// The error of f (kelvo's or the platform's) over n arguments of i; poles of
// the gamma functions are left out, they have their own tests.
template <class T>
kelvo_testing::error_stats measure(interval const& i, std::size_t n, bool platform);

// Adds the errors of part to total, as a report row pools the intervals of a
// function.
void pool(kelvo_testing::error_stats& total, kelvo_testing::error_stats const& part);

}  // namespace accuracy
