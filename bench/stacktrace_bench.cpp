// Stack traces: kelvo's capture against glibc's backtrace() at the same depth,
// and describing frames against backtrace_symbols, side by side in one run.
#include "at_depth.hpp"
#include "stacktrace_bench_describe.hpp"

#include <kelvo/stacktrace/detail/capture.hpp>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <execinfo.h>

namespace {

// Deeper than any capture below, so that every capture fills its array.
constexpr int stack_depth = 80;

template <std::size_t frames>
void collect_kelvo(benchmark::State& state)
{
    auto body = [&] {
        const void* out[frames];
        for (auto _ : state) {
            std::size_t const n = kelvo::stacktrace::detail::this_thread_frames::collect(out, frames, 0);
            benchmark::DoNotOptimize(n);
            benchmark::DoNotOptimize(out);
        }
    };
    at_depth(stack_depth, body);
    state.SetItemsProcessed(state.iterations() * frames);
}

template <std::size_t frames>
void collect_backtrace(benchmark::State& state)
{
    auto body = [&] {
        void* out[frames];
        for (auto _ : state) {
            int const n = ::backtrace(out, frames);
            benchmark::DoNotOptimize(n);
            benchmark::DoNotOptimize(out);
        }
    };
    at_depth(stack_depth, body);
    state.SetItemsProcessed(state.iterations() * frames);
}

// Real return addresses of this program, libc and the benchmark library.
template <std::size_t frames>
void capture_at_depth(void** out)
{
    auto body = [&] { ::backtrace(out, frames); };
    at_depth(stack_depth, body);
}

template <std::size_t frames>
void describe_kelvo(benchmark::State& state)
{
    void* addresses[frames];
    capture_at_depth<frames>(addresses);
    for (auto _ : state)
        benchmark::DoNotOptimize(describe_frames_kelvo(addresses, frames));
    state.SetItemsProcessed(state.iterations() * frames);
}

template <std::size_t frames>
void describe_backtrace_symbols(benchmark::State& state)
{
    void* addresses[frames];
    capture_at_depth<frames>(addresses);
    for (auto _ : state) {
        char** const lines = ::backtrace_symbols(addresses, frames);
        benchmark::DoNotOptimize(lines);
        std::free(lines);
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

}  // namespace

// Each pair is <what>/kelvo and <what>/<peer>.
int const registered = [] {
    void* warm[1];
    ::backtrace(warm, 1);  // loads the unwinder before anything is timed
    benchmark::RegisterBenchmark("collect_16/kelvo", collect_kelvo<16>);
    benchmark::RegisterBenchmark("collect_16/backtrace", collect_backtrace<16>);
    benchmark::RegisterBenchmark("collect_64/kelvo", collect_kelvo<64>);
    benchmark::RegisterBenchmark("collect_64/backtrace", collect_backtrace<64>);
    benchmark::RegisterBenchmark("describe_16/kelvo", describe_kelvo<16>);
    benchmark::RegisterBenchmark("describe_16/backtrace_symbols", describe_backtrace_symbols<16>);
    return 0;
}();
