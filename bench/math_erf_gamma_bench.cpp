// erf, erfc, tgamma and lgamma in three precisions: kelvo's exported
// functions against the platform's libm on the same arguments.
#include <kelvo/math/c99.hpp>

#include "math_arguments.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// One function over the values made by values_of, summed so that the calls
// cannot be dropped.
template <class T, class Values, class F>
void add_over(char const* name, Values values_of, F f)
{
    benchmark::RegisterBenchmark(name, [=](benchmark::State& state) {
        auto const values = values_of();
        for (auto _ : state) {
            T acc = 0;
            for (T x : values)
                acc += f(x);
            benchmark::DoNotOptimize(acc);
        }
        state.SetItemsProcessed(state.iterations() * values.size());
    });
}

template <class T, class F>
void add(char const* name, double lo, double hi, F f)
{
    auto const uniform = [=] { return arguments<T>(lo, hi); };
    add_over<T>(name, uniform, f);
}

// The same over normal_result_encodings of the platform's float function.
template <class F>
void add_over_encodings(char const* name, float (*platform)(float), F f)
{
    auto const encodings = [=] { return normal_result_encodings(platform); };
    add_over<float>(name, encodings, f);
}

}  // namespace

// Ranges: erf over its approximations up to saturation, erfc into its tail,
// tgamma over finite results, lgamma over small and large arguments; and the
// float functions over every encoding with a normal result.
int const registered = [] {
    // The bound depends on precision: 1 - erf(6) is about 2e-17, too small to show in a double
    // near 1 but not in an x87 long double, so the long double run extends to 7.
    add<float>("erff/kelvo", -6, 6, [](float x) { return kelvo_erff(x); });
    add<float>("erff/platform", -6, 6, [](float x) { return ::erff(x); });
    add<double>("erf/kelvo", -6, 6, [](double x) { return kelvo_erf(x); });
    add<double>("erf/platform", -6, 6, [](double x) { return ::erf(x); });
    add<long double>("erfl/kelvo", -7, 7, [](long double x) { return kelvo_erfl(x); });
    add<long double>("erfl/platform", -7, 7, [](long double x) { return ::erfl(x); });

    // The upper bound follows the exponent range of the type. erfc(9) is about 4e-37, still a
    // normal float, and erfc(26) is about 6e-296, still a normal double.
    add<float>("erfcf/kelvo", -2, 9, [](float x) { return kelvo_erfcf(x); });
    add<float>("erfcf/platform", -2, 9, [](float x) { return ::erfcf(x); });
    add<double>("erfc/kelvo", -2, 26, [](double x) { return kelvo_erfc(x); });
    add<double>("erfc/platform", -2, 26, [](double x) { return ::erfc(x); });
    add<long double>("erfcl/kelvo", -2, 100, [](long double x) { return kelvo_erfcl(x); });
    add<long double>("erfcl/platform", -2, 100, [](long double x) { return ::erfcl(x); });

    // tgamma(34) is 33!, about 8.7e36, which fits a float, and tgamma(170) is 169!, about 4.3e304,
    // which fits a double. Raising either bound by a few units would bring in overflow. The
    // negative part spans the poles at the integers.
    add<float>("tgammaf/kelvo", -30, 34, [](float x) { return kelvo_tgammaf(x); });
    add<float>("tgammaf/platform", -30, 34, [](float x) { return ::tgammaf(x); });
    add<double>("tgamma/kelvo", -30, 170, [](double x) { return kelvo_tgamma(x); });
    add<double>("tgamma/platform", -30, 170, [](double x) { return ::tgamma(x); });
    add<long double>("tgammal/kelvo", -30, 170, [](long double x) { return kelvo_tgammal(x); });
    add<long double>("tgammal/platform", -30, 170, [](long double x) { return ::tgammal(x); });

    add<float>("lgammaf/kelvo", -30, 1000, [](float x) { return kelvo_lgammaf(x); });
    add<float>("lgammaf/platform", -30, 1000, [](float x) { return ::lgammaf(x); });
    add<double>("lgamma/kelvo", -30, 1000, [](double x) { return kelvo_lgamma(x); });
    add<double>("lgamma/platform", -30, 1000, [](double x) { return ::lgamma(x); });
    add<long double>("lgammal/kelvo", -30, 1000, [](long double x) { return kelvo_lgammal(x); });
    add<long double>("lgammal/platform", -30, 1000, [](long double x) { return ::lgammal(x); });

    add_over_encodings("erff_encodings/kelvo", ::erff, [](float x) { return kelvo_erff(x); });
    add_over_encodings("erff_encodings/platform", ::erff, [](float x) { return ::erff(x); });
    add_over_encodings("erfcf_encodings/kelvo", ::erfcf, [](float x) { return kelvo_erfcf(x); });
    add_over_encodings("erfcf_encodings/platform", ::erfcf, [](float x) { return ::erfcf(x); });
    add_over_encodings("tgammaf_encodings/kelvo", ::tgammaf, [](float x) { return kelvo_tgammaf(x); });
    add_over_encodings("tgammaf_encodings/platform", ::tgammaf, [](float x) { return ::tgammaf(x); });
    add_over_encodings("lgammaf_encodings/kelvo", ::lgammaf, [](float x) { return kelvo_lgammaf(x); });
    add_over_encodings("lgammaf_encodings/platform", ::lgammaf, [](float x) { return ::lgammaf(x); });
    return 0;
}();
