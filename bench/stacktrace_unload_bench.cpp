// The dwarf back end after dlclose: a module is loaded, one of its frames is
// described (so the back end reads it), and it is unloaded; then a frame of
// the program is described, the first description after the unload, beside
// the same description warm, with caches hot and cold. Wall clock of the
// description alone. A last benchmark counts the heap in use over 1000 such
// cycles.
#include <kelvo/stacktrace/frame.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <malloc.h>

namespace {

namespace st = kelvo::stacktrace;

__attribute__((noinline)) int program_function(int x)
{
    asm volatile("" : "+r"(x));
    return x + 1;
}

std::size_t describe(void const* address)
{
    st::frame const f(address);
    return f.name().size() + f.source_file().size() + f.source_line();
}

// Loads the plugin, has one of its frames described and unloads it.
void load_describe_unload()
{
    void* const plugin = ::dlopen(KELVO_UNLOAD_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    void* const function = plugin ? ::dlsym(plugin, "stacktrace_unload_plugin_function") : nullptr;
    if (function == nullptr)
        throw std::runtime_error("cannot load the plugin");
    benchmark::DoNotOptimize(describe(function));
    ::dlclose(plugin);
}

double seconds_to_describe(void const* address)
{
    auto const start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(describe(address));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void first_after_dlclose(benchmark::State& state)
{
    void const* const address = reinterpret_cast<void const*>(&program_function);
    describe(address);
    for (auto _ : state) {
        load_describe_unload();
        state.SetIterationTime(seconds_to_describe(address));
    }
}

void warm(benchmark::State& state)
{
    void const* const address = reinterpret_cast<void const*>(&program_function);
    load_describe_unload();
    describe(address);
    for (auto _ : state)
        state.SetIterationTime(seconds_to_describe(address));
}

// Warm, but with the caches as cold as after a dlopen and a dlclose: what
// the first description after an unload would cost if the back end had
// nothing to do for it.
void warm_cold_caches(benchmark::State& state)
{
    void const* const address = reinterpret_cast<void const*>(&program_function);
    describe(address);
    std::vector<char> evict(32 << 20);
    for (auto _ : state) {
        std::memset(evict.data(), static_cast<int>(state.iterations()), evict.size());
        state.SetIterationTime(seconds_to_describe(address));
    }
}

// Heap in use after 100 cycles and after 1000; flat when the back end lets
// go of each unloaded module.
void heap_over_cycles(benchmark::State& state)
{
    void const* const address = reinterpret_cast<void const*>(&program_function);
    double after_100 = 0, after_1000 = 0;
    for (auto _ : state) {
        for (int cycle = 1; cycle <= 1000; ++cycle) {
            load_describe_unload();
            describe(address);
            if (cycle == 100)
                after_100 = static_cast<double>(::mallinfo2().uordblks);
        }
        after_1000 = static_cast<double>(::mallinfo2().uordblks);
    }
    state.counters["heap_after_100_cycles"] = after_100;
    state.counters["heap_after_1000_cycles"] = after_1000;
    state.counters["heap_growth_per_cycle"] = (after_1000 - after_100) / 900;
}

}  // namespace

BENCHMARK(first_after_dlclose)->Name("describe_after_module_change/kelvo")->UseManualTime();
BENCHMARK(warm)->Name("describe_after_module_change/warm")->UseManualTime();
BENCHMARK(warm_cold_caches)->Name("describe_after_module_change/warm_cold_caches")->UseManualTime();
BENCHMARK(heap_over_cycles)->Name("dlopen_dlclose_cycles")->Iterations(1)->Unit(benchmark::kMillisecond);
