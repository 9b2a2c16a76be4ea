// Arguments, exact values and errors for the accuracy plan.
#include "accuracy.hpp"

#include <algorithm>
#include <cmath>
#include <random>

namespace accuracy {

using kelvo_testing::mpfr_number;

namespace {

// lgamma's oracle: MPFR's log|Gamma|, the sign left out.
int mpfr_lgamma_of_magnitude(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd)
{
    int sign;
    return mpfr_lgamma(r, &sign, x, rnd);
}

// The unnamed second argument lets exact_value make the same call for both kinds of oracle, with
// the oracle's type choosing the overload.
mpfr_number evaluate(kelvo_testing::mpfr_unary oracle, long double x, long double, mpfr_prec_t bits)
{
    mpfr_number out(bits);
    oracle(out.get(), mpfr_number(x, bits).get(), MPFR_RNDN);
    return out;
}

mpfr_number evaluate(kelvo_testing::mpfr_binary oracle, long double x, long double y, mpfr_prec_t bits)
{
    mpfr_number out(bits);
    oracle(out.get(), mpfr_number(x, bits).get(), mpfr_number(y, bits).get(), MPFR_RNDN);
    return out;
}

// Narrows an interval bound to T while keeping a nonzero bound nonzero and an overflowing one
// finite: for float, 1e-50 becomes the smallest subnormal and -1e39 becomes -max. A bound of
// exactly zero stays zero.
template <class T>
T limit(long double value)
{
    using limits = std::numeric_limits<T>;
    T const t = T(value);
    if (value != 0 && t == 0)
        return std::copysign(limits::denorm_min(), T(value < 0 ? -1 : 1));
    if (std::isinf(t))
        return std::copysign(limits::max(), t);
    return t;
}

}  // namespace

// The switch is generated from the function list, one case per entry that names an oracle. Entries
// without one expand to nothing, so such a function reaches the final return, where no oracle has
// run.
mpfr_number exact_value(function f, long double x, long double y)
{
    constexpr mpfr_prec_t bits = 128;
    switch (f) {
#define KELVO_MATH_FUNCTION(name, arguments, results)
#define KELVO_MATH_MEASURED_FUNCTION(name, arguments, results, oracle)                                                 \
    case function::name:                                                                                               \
        return evaluate(oracle, x, y, bits);
#include "exported_functions.def"
    }
    return mpfr_number(bits);
}

// Zero of either sign counts, and so does minus infinity, which equals its own floor.
bool is_pole(function f, long double x)
{
    return (f == function::tgamma || f == function::lgamma) && x <= 0 && std::floor(x) == x;
}

template <class T>
std::vector<std::pair<T, T>> arguments(interval const& i, std::size_t n)
{
    T const lo = limit<T>(i.lo), hi = limit<T>(i.hi);
    std::vector<std::pair<T, T>> out;
    auto const singles = [&](std::vector<T> const& xs) {
        for (T x : xs)
            out.emplace_back(x, T(0));
    };
    switch (i.kind) {
    case sweep::encoding:
        singles(kelvo_testing::encoding_sweep<T>(lo, hi, n));
        break;
    case sweep::uniform:
        singles(kelvo_testing::uniform_arguments<T>(lo, hi, n));
        break;
    // Here lo is the centre and hi is unused. The result has 2 (n/2) + 1 values, so n = 4 and n =
    // 5 both give the centre and two neighbours on each side.
    case sweep::around: {
        std::vector<T> xs{lo};
        T up = lo, down = lo;
        for (std::size_t k = 0; k < n / 2; ++k) {
            up = std::nextafter(up, std::numeric_limits<T>::infinity());
            down = std::nextafter(down, -std::numeric_limits<T>::infinity());
            xs.push_back(up);
            xs.push_back(down);
        }
        singles(xs);
        break;
    }
    case sweep::integers:
        // Steps from the unclamped bounds and ignores n, so the interval alone sets how many
        // arguments there are.
        for (long double x = i.lo; x <= i.hi; x += 1)
            out.emplace_back(T(x), T(0));
        break;
    case sweep::pairs: {
        // The second argument shuffled, so that ratios from near 1 to far
        // beyond epsilon occur, and every other pair near: y within a few
        // binades of x.
        auto const xs = kelvo_testing::encoding_sweep<T>(lo, hi, n);
        auto ys = xs;
        // The fixed seed repeats the same pairing on each run, so a worst argument can be found
        // again.
        std::shuffle(ys.begin(), ys.end(), std::mt19937_64(5));
        for (std::size_t k = 0; k < xs.size(); ++k) {
            T const x = xs[k];
            // Odd k takes the shuffled partner. Even k takes three quarters of x plus a tiny share
            // of that partner, which varies the low bits: x = 8 with partner 2 gives y just about
            // 6.
            out.emplace_back(x, k % 2 ? ys[k] : x * T(0.75) + ys[k] * std::numeric_limits<T>::epsilon());
        }
        break;
    }
    }
    return out;
}

namespace {

// The error of got under the interval's measure, or NaN for a result that
// the measure leaves out.
template <class T>
double error(interval const& i, T got, mpfr_number const& exact)
{
    mpfr_srcptr e = exact.get();
    switch (i.measure) {
    case error_measure::normal_ulps:
        // An exact zero is not a regular number, so it is still measured.
        if (mpfr_regular_p(e) && std::fabs(exact.to<T>()) < std::numeric_limits<T>::min())
            return NAN;
        break;
    case error_measure::absolute_below_one:
        // Dividing by epsilon expresses the error in ulps of 1, so a float off by 2^-23 near 0.001
        // scores 1. A result that is not finite goes on to the ulp measure.
        if (std::isfinite(got) && mpfr_cmp_ui(e, 1) < 0 && mpfr_cmp_si(e, -1) > 0)
            return kelvo_testing::absolute_error(got, exact) / std::numeric_limits<T>::epsilon();
        break;
    case error_measure::ulps:
        break;
    }
    return kelvo_testing::ulp_error(got, exact);
}

}  // namespace

// Poles and NaN errors are skipped, so the count in the statistics can be below the number of
// arguments generated.
template <class T>
kelvo_testing::error_stats measure(interval const& i, std::size_t n, bool platform)
{
    kelvo_testing::error_stats stats;
    for (auto const& [x, y] : arguments<T>(i, n)) {
        if (is_pole(i.f, x))
            continue;
        double const e = error(i, call(i.f, x, y, platform), exact_value(i.f, x, y));
        if (!std::isnan(e))
            stats.add(x, e);
    }
    return stats;
}

void pool(kelvo_testing::error_stats& total, kelvo_testing::error_stats const& part)
{
    if (part.count == 0)
        return;
    // The first nonempty part sets the maximum whatever total held before, and a tie keeps the
    // earlier worst argument.
    if (total.count == 0 || part.max > total.max) {
        total.max = part.max;
        total.worst_argument = part.worst_argument;
    }
    // Adding sums and counts, not averages, weights each part by its number of arguments.
    total.sum += part.sum;
    total.count += part.count;
}

#define KELVO_ACCURACY_INSTANTIATE(T)                                                                                  \
    template std::vector<std::pair<T, T>> arguments<T>(interval const&, std::size_t);                                  \
    template kelvo_testing::error_stats measure<T>(interval const&, std::size_t, bool);
// The template bodies are in this source file, so another T needs its own line here to be linkable
// from elsewhere.
KELVO_ACCURACY_INSTANTIATE(float)
KELVO_ACCURACY_INSTANTIATE(double)
KELVO_ACCURACY_INSTANTIATE(long double)
#undef KELVO_ACCURACY_INSTANTIATE

}  // namespace accuracy
