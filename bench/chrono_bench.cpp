// The clocks' now() against std::chrono and clock_gettime (times() for the
// process clocks), and error-code construction and equivalence against
// std::error_code, each pair in the same run.
#include "chrono_bench_ops.hpp"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace {

using namespace chrono_bench;

// The lambda captures the function pointer by value because the benchmark body runs later, long
// after this call has returned. Each clock is read through such a pointer, so a kelvo clock and
// its peer carry the same call overhead, and DoNotOptimize keeps the otherwise unused reading
// alive.
void add_now(char const* name, std::int64_t (*now)())
{
    benchmark::RegisterBenchmark(name, [now](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(now());
    });
}

// Values with every other one 0, and conditions matching half the codes.
struct code_values {
    std::vector<int> a, b;
    code_values() : a(1024), b(1024)
    {
        // Since 130 is even, an odd i leaves an odd remainder, so the odd slots of a are never 0:
        // i = 129 gives 129 and i = 131 gives 1. b copies a when i % 4 is 0 or 1 and holds EIO
        // otherwise, so i = 1 pairs 1 with 1, while i = 3 pairs 3 with EIO.
        for (std::size_t i = 0; i < a.size(); ++i) {
            a[i] = i % 2 ? int(i % 130) : 0;
            b[i] = i % 4 < 2 ? a[i] : EIO;
        }
    }
};

void add_construct(char const* name, int (*f)(int const*, std::size_t))
{
    benchmark::RegisterBenchmark(name, [f](benchmark::State& state) {
        // Built before the timed loop, so filling the vectors does not count towards the result.
        code_values const v;
        for (auto _ : state)
            benchmark::DoNotOptimize(f(v.a.data(), v.a.size()));
        // One iteration handles all 1024 codes, so items per second is the rate for a single code.
        state.SetItemsProcessed(state.iterations() * v.a.size());
    });
}

void add_equivalent(char const* name, int (*f)(int const*, int const*, std::size_t))
{
    benchmark::RegisterBenchmark(name, [f](benchmark::State& state) {
        code_values const v;
        for (auto _ : state)
            benchmark::DoNotOptimize(f(v.a.data(), v.b.data(), v.a.size()));
        state.SetItemsProcessed(state.iterations() * v.a.size());
    });
}

}  // namespace

// The initializer of this namespace-scope constant does the registering as a side effect of static
// initialization; the 0 it returns carries no meaning.
int const registered = [] {
    add_now("system_clock_now/kelvo", kelvo_system_now);
    add_now("system_clock_now/std_chrono", std_system_now);
    add_now("system_clock_now/clock_gettime", gettime_realtime);
    add_now("steady_clock_now/kelvo", kelvo_steady_now);
    add_now("steady_clock_now/std_chrono", std_steady_now);
    add_now("steady_clock_now/clock_gettime", gettime_monotonic);
    add_now("steady_clock_now_ec/kelvo", kelvo_steady_now_ec);
    add_now("steady_clock_now_ec/clock_gettime", gettime_monotonic);
    add_now("thread_clock_now/kelvo", kelvo_thread_now);
    add_now("thread_clock_now/clock_gettime", gettime_thread);
    add_now("process_real_cpu_clock_now/kelvo", kelvo_process_real_now);
    add_now("process_real_cpu_clock_now/times", times_real);
    add_now("process_user_cpu_clock_now/kelvo", kelvo_process_user_now);
    // One times() call fills the user and system fields together, so the same peer serves the
    // user, system and combined clocks.
    add_now("process_user_cpu_clock_now/times", times_all);
    add_now("process_system_cpu_clock_now/kelvo", kelvo_process_system_now);
    add_now("process_system_cpu_clock_now/times", times_all);
    add_now("process_cpu_clock_now/kelvo", kelvo_process_cpu_now);
    add_now("process_cpu_clock_now/times", times_all);

    add_construct("error_code_construct/kelvo", kelvo_construct);
    add_construct("error_code_construct/std", std_construct);
    add_equivalent("error_code_equivalent/kelvo", kelvo_equivalent);
    add_equivalent("error_code_equivalent/std", std_equivalent);
    return 0;
}();
