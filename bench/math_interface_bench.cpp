// Classification and fmax/fmin: kelvo's exported functions against the
// platform's std::fpclassify and std::fmax on the same arguments.
#include <kelvo/math/c99.hpp>
#include <kelvo/math/fpclassify.hpp>

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// A mix of every class, so that branches are not all predicted one way.
template <class T>
std::vector<T> mixed_values()
{
    using L = std::numeric_limits<T>;
    // Both zeros, the smallest subnormal, the smallest normal, the largest finite value, infinity
    // and NaN. The modulus in the fill loop below must equal the length of this array.
    T const specials[] = {T(0), -T(0), L::denorm_min(), L::min(), L::max(), L::infinity(), L::quiet_NaN()};
    std::mt19937 engine(42);
    std::uniform_real_distribution<double> dist(-1e6, 1e6);
    std::vector<T> v(1024);
    // Every fourth slot takes the next special value and the rest take random ones: i = 0 gives
    // +0, i = 4 gives -0, i = 24 gives NaN and i = 28 starts over at +0. That makes 256 specials
    // among 1024. The engine's seed is fixed, so every benchmark of one type gets the same
    // sequence.
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = i % 4 == 0 ? specials[(i / 4) % 7] : T(dist(engine));
    return v;
}

template <class T, class F>
void classify(benchmark::State& state, F f)
{
    auto const values = mixed_values<T>();
    for (auto _ : state) {
        // Adding up the returned ints makes each call's result needed; the total itself is only
        // kept from being optimized away, not compared between peers.
        int sum = 0;
        for (T x : values)
            sum += f(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * values.size());
}

// Applies f to each pair of neighbours, so a special value turns up once as the second operand and
// once as the first, apart from the one at index 0.
template <class T, class F>
void extreme(benchmark::State& state, F f)
{
    auto const values = mixed_values<T>();
    for (auto _ : state) {
        T acc = 0;
        // Writing the bound as i + 1 keeps values[i + 1] in range and avoids subtracting from an
        // unsigned size. 1024 values give 1023 pairs, the count reported as items below.
        for (std::size_t i = 0; i + 1 < values.size(); ++i)
            acc += f(values[i], values[i + 1]) == values[i] ? T(1) : T(0);
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(state.iterations() * (values.size() - 1));
}

// Fixes T and the function under test, leaving a callable that takes only the benchmark state, as
// registration requires. The lambda keeps its own copy of f.
template <class T, class F>
void add_classify(char const* name, F f)
{
    benchmark::RegisterBenchmark(name, [f](benchmark::State& state) { classify<T>(state, f); });
}

template <class T, class F>
void add_extreme(char const* name, F f)
{
    benchmark::RegisterBenchmark(name, [f](benchmark::State& state) { extreme<T>(state, f); });
}

namespace tr1 = kelvo::math::tr1;

}  // namespace

// glibc's out-of-line classification entry points: a peer that pays for a
// call across a library boundary, as kelvo's exported instantiations do.
extern "C" int __fpclassifyf(float) noexcept;
// extern "C" gives the plain symbol name that glibc exports. The noexcept has to agree with the
// declarations its math header may already have made, or the two would conflict.
extern "C" int __fpclassify(double) noexcept;
extern "C" int __fpclassifyl(long double) noexcept;
extern "C" int __isnan(double) noexcept;

// Each <what> has kelvo, the inline platform form and, for classification,
// glibc's exported function.
int const registered = [] {
    // Each lambda fixes the argument type, so the call resolves to the overload or instantiation
    // for exactly that precision. The classification calls return an int class code, which
    // classify() sums.
    add_classify<float>("fpclassify<float>/kelvo", [](float x) { return tr1::fpclassify(x); });
    add_classify<float>("fpclassify<float>/platform", [](float x) { return std::fpclassify(x); });
    add_classify<float>("fpclassify<float>/libc_call", [](float x) { return __fpclassifyf(x); });
    add_classify<double>("fpclassify<double>/kelvo", [](double x) { return tr1::fpclassify(x); });
    add_classify<double>("fpclassify<double>/platform", [](double x) { return std::fpclassify(x); });
    add_classify<double>("fpclassify<double>/libc_call", [](double x) { return __fpclassify(x); });
    add_classify<long double>("fpclassify<long double>/kelvo", [](long double x) { return tr1::fpclassify(x); });
    add_classify<long double>("fpclassify<long double>/platform", [](long double x) { return std::fpclassify(x); });
    add_classify<long double>("fpclassify<long double>/libc_call", [](long double x) { return __fpclassifyl(x); });
    // The two C++ forms yield a bool, which the cast turns into an int so that all three variants
    // feed the same kind of sum.
    add_classify<double>("isnan<double>/kelvo", [](double x) { return int(tr1::isnan(x)); });
    add_classify<double>("isnan<double>/platform", [](double x) { return int(std::isnan(x)); });
    add_classify<double>("isnan<double>/libc_call", [](double x) { return __isnan(x); });

    // The kelvo exports carry the precision in their name, with suffix f, none or l, while
    // std::fmax picks it by overload from the lambda's parameter types.
    add_extreme<float>("fmax<float>/kelvo", [](float x, float y) { return kelvo_fmaxf(x, y); });
    add_extreme<float>("fmax<float>/platform", [](float x, float y) { return std::fmax(x, y); });
    add_extreme<double>("fmax<double>/kelvo", [](double x, double y) { return kelvo_fmax(x, y); });
    add_extreme<double>("fmax<double>/platform", [](double x, double y) { return std::fmax(x, y); });
    add_extreme<long double>("fmax<long double>/kelvo", [](long double x, long double y) { return kelvo_fmaxl(x, y); });
    add_extreme<long double>("fmax<long double>/platform",
                             [](long double x, long double y) { return std::fmax(x, y); });
    add_extreme<double>("fmin<double>/kelvo", [](double x, double y) { return kelvo_fmin(x, y); });
    add_extreme<double>("fmin<double>/platform", [](double x, double y) { return std::fmin(x, y); });
    return 0;
}();
