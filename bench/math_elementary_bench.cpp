// log1p, expm1, cbrt, hypot, the inverse hyperbolic, rounding and neighbour
// functions: each kelvo export against the platform libm's function of the
// same name, on the same arguments in the same run.
#include <kelvo/math/c99.hpp>

#include "math_arguments.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// kelvo's function and the platform's over the same values, made by values_of.
template <class T, class R, class Values>
void register_unary_over(std::string const& what, R (*kelvo)(T), R (*platform)(T), Values values_of)
{
    // Takes one function pointer and gives back a benchmark body holding its own copies of f and
    // values_of, so nothing refers to this call's locals when the body runs later.
    auto const run = [values_of](R (*f)(T)) {
        return [f, values_of](benchmark::State& state) {
            // Built before the timed loop, so making the values is not part of the measured time.
            auto const values = values_of();
            for (auto _ : state) {
                for (T x : values)
                    benchmark::DoNotOptimize(f(x));
            }
            // Counts calls rather than passes, so the reported rate is per call whatever the
            // length of the list.
            state.SetItemsProcessed(state.iterations() * values.size());
        };
    };
    benchmark::RegisterBenchmark((what + "/kelvo").c_str(), run(kelvo));
    benchmark::RegisterBenchmark((what + "/platform").c_str(), run(platform));
}

// R is separate from T because lround and llround return integers for a floating argument.
template <class T, class R>
void register_unary(std::string const& what, R (*kelvo)(T), R (*platform)(T), double lo, double hi)
{
    register_unary_over(what, kelvo, platform, [lo, hi] { return arguments<T>(lo, hi); });
}

// A float function over normal_result_encodings.
void register_over_encodings(std::string const& what, float (*kelvo)(float), float (*platform)(float))
{
    // The platform's function picks the encodings for both runs, so the two are timed on the same
    // inputs even where their results differ.
    register_unary_over(what + "_encodings", kelvo, platform, [platform] { return normal_result_encodings(platform); });
}

// U differs from T for nexttoward, whose second parameter is long double in all three precisions.
template <class T, class U>
void register_binary(std::string const& what, T (*kelvo)(T, U), T (*platform)(T, U), double lo, double hi)
{
    auto const run = [lo, hi](T (*f)(T, U)) {
        return [f, lo, hi](benchmark::State& state) {
            auto const xs = arguments<T>(lo, hi);
            // Both bounds are doubled: hypot's -1e3 to 1e3 gives ys from -2000 to 2000.
            auto const ys = arguments<U>(lo * 2, hi * 2);
            for (auto _ : state) {
                // Indexed by xs alone, so ys must be at least as long.
                for (std::size_t i = 0; i < xs.size(); ++i)
                    benchmark::DoNotOptimize(f(xs[i], ys[i]));
            }
            state.SetItemsProcessed(state.iterations() * xs.size());
        };
    };
    benchmark::RegisterBenchmark((what + "/kelvo").c_str(), run(kelvo));
    benchmark::RegisterBenchmark((what + "/platform").c_str(), run(platform));
}

}  // namespace

// Pasting turns cbrt into cbrtf, cbrt and cbrtl. The expansion ends in its own semicolon and is
// three statements, so it needs braces under an if.
#define KELVO_BENCH_UNARY(name, lo, hi)                                                                                \
    register_unary(#name "f", kelvo_##name##f, ::name##f, lo, hi);                                                     \
    register_unary(#name, kelvo_##name, ::name, lo, hi);                                                               \
    register_unary(#name "l", kelvo_##name##l, ::name##l, lo, hi);
#define KELVO_BENCH_BINARY(name, lo, hi)                                                                               \
    register_binary(#name "f", kelvo_##name##f, ::name##f, lo, hi);                                                    \
    register_binary(#name, kelvo_##name, ::name, lo, hi);                                                              \
    register_binary(#name "l", kelvo_##name##l, ::name##l, lo, hi);

// The initialiser runs the registrations during static initialisation; const gives the variable
// internal linkage, so other benchmark sources can reuse the name.
int const registered = [] {
    // Bounds stay inside each domain: log1p needs x above -1, acosh at least 1, atanh strictly
    // between -1 and 1.
    KELVO_BENCH_UNARY(log1p, -0.9, 10)
    KELVO_BENCH_UNARY(expm1, -2, 2)
    KELVO_BENCH_UNARY(cbrt, -1e6, 1e6)
    KELVO_BENCH_BINARY(hypot, -1e3, 1e3)
    KELVO_BENCH_UNARY(asinh, -10, 10)
    KELVO_BENCH_UNARY(acosh, 1, 20)
    KELVO_BENCH_UNARY(atanh, -0.99, 0.99)
    KELVO_BENCH_UNARY(round, -1e6, 1e6)
    KELVO_BENCH_UNARY(trunc, -1e6, 1e6)
    KELVO_BENCH_UNARY(lround, -1e6, 1e6)
    KELVO_BENCH_UNARY(llround, -1e6, 1e6)
    KELVO_BENCH_BINARY(nextafter, -1e6, 1e6)
    KELVO_BENCH_BINARY(nexttoward, -1e6, 1e6)
    register_over_encodings("expm1f", kelvo_expm1f, ::expm1f);
    register_over_encodings("cbrtf", kelvo_cbrtf, ::cbrtf);
    register_over_encodings("asinhf", kelvo_asinhf, ::asinhf);
    register_over_encodings("acoshf", kelvo_acoshf, ::acoshf);
    register_over_encodings("atanhf", kelvo_atanhf, ::atanhf);
    return 0;
}();
