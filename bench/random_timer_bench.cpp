// random_device against std::random_device("/dev/urandom") and getrandom(),
// one value and a bulk fill; cpu_timer::elapsed() against three clock_gettime
// calls; the default report against snprintf of its numbers. Each kelvo call
// passes through one out-of-line call of the shim.
#include "random_timer_kelvo.hpp"

#include <benchmark/benchmark.h>

#include <sys/random.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr std::size_t bulk = 1024;

void one_kelvo(benchmark::State& state)
{
    random_timer_kelvo::device device;
    for (auto _ : state)
        benchmark::DoNotOptimize(device.draw());
}

void one_std(benchmark::State& state)
{
    std::random_device device("/dev/urandom");
    for (auto _ : state)
        benchmark::DoNotOptimize(device());
}

void one_getrandom(benchmark::State& state)
{
    for (auto _ : state) {
        std::uint32_t v;
        benchmark::DoNotOptimize(getrandom(&v, sizeof v, 0));
        benchmark::DoNotOptimize(v);
    }
}

// Bulk: 1024 values per iteration; items per second give the rate per value.
void bulk_kelvo(benchmark::State& state)
{
    random_timer_kelvo::device device;
    std::vector<std::uint32_t> values(bulk);
    for (auto _ : state) {
        device.fill(values.data(), values.size());
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * bulk);
}

void bulk_std(benchmark::State& state)
{
    std::random_device device("/dev/urandom");
    std::vector<std::uint32_t> values(bulk);
    for (auto _ : state) {
        for (auto& v : values)
            v = device();
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * bulk);
}

void bulk_getrandom(benchmark::State& state)
{
    std::vector<std::uint32_t> values(bulk);
    for (auto _ : state) {
        benchmark::DoNotOptimize(getrandom(values.data(), values.size() * sizeof values[0], 0));
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * bulk);
}

void elapsed_kelvo(benchmark::State& state)
{
    random_timer_kelvo::timer timer;
    for (auto _ : state)
        benchmark::DoNotOptimize(timer.elapsed());
}

// The nearest platform equivalent of a wall, user and system sample.
void elapsed_clock_gettime(benchmark::State& state)
{
    for (auto _ : state) {
        timespec wall, process, thread;
        clock_gettime(CLOCK_MONOTONIC, &wall);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &process);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &thread);
        benchmark::DoNotOptimize(wall);
        benchmark::DoNotOptimize(process);
        benchmark::DoNotOptimize(thread);
    }
}

// The report of one measurement in the default format, which passes through
// a std::string of the library's string interface.
void format_kelvo(benchmark::State& state)
{
    random_timer_kelvo::times t = {1500000000, 500000000, 250000000};
    char text[128];
    for (auto _ : state) {
        benchmark::DoNotOptimize(t);
        benchmark::DoNotOptimize(random_timer_kelvo::format(t, text, sizeof text));
    }
}

void format_snprintf(benchmark::State& state)
{
    random_timer_kelvo::times t = {1500000000, 500000000, 250000000};
    char text[128];
    for (auto _ : state) {
        benchmark::DoNotOptimize(t);
        double const total = static_cast<double>(t.user + t.system);
        benchmark::DoNotOptimize(std::snprintf(
            text, sizeof text, " %.6fs wall, %.6fs user + %.6fs system = %.6fs CPU (%.1f%%)\n", t.wall * 1e-9,
            t.user * 1e-9, t.system * 1e-9, total * 1e-9, total / static_cast<double>(t.wall) * 100.0));
    }
}

}  // namespace

// Each group is <what>/kelvo beside <what>/<peer>.
int const registered = [] {
    benchmark::RegisterBenchmark("random_4_bytes/kelvo", one_kelvo);
    benchmark::RegisterBenchmark("random_4_bytes/std_random_device", one_std);
    benchmark::RegisterBenchmark("random_4_bytes/getrandom", one_getrandom);
    benchmark::RegisterBenchmark("random_bulk_1024/kelvo", bulk_kelvo);
    benchmark::RegisterBenchmark("random_bulk_1024/std_random_device", bulk_std);
    benchmark::RegisterBenchmark("random_bulk_1024/getrandom", bulk_getrandom);
    benchmark::RegisterBenchmark("cpu_timer_elapsed/kelvo", elapsed_kelvo);
    benchmark::RegisterBenchmark("cpu_timer_elapsed/clock_gettime_x3", elapsed_clock_gettime);
    benchmark::RegisterBenchmark("cpu_timer_format/kelvo", format_kelvo);
    benchmark::RegisterBenchmark("cpu_timer_format/snprintf", format_snprintf);
    return 0;
}();
