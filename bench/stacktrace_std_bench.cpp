// Stack traces with source lines: kelvo's stacktrace on the dwarf back end
// beside GCC's std::stacktrace (libbacktrace), on the same frames in one run:
// constructing a trace, describing 16 frames in a process that described
// before (warm), and in a new process (cold, one fork per iteration on both
// sides). The cold pair runs first, before either side has read anything.
#include "at_depth.hpp"

#include <kelvo/stacktrace/stacktrace.hpp>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <stacktrace>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Below the benchmark's own frames: 24 in all where a trace is constructed.
constexpr int construct_depth = 16;
constexpr std::size_t described_frames = 16;

std::string describe_kelvo(kelvo::stacktrace::stacktrace const& trace)
{
    return kelvo::stacktrace::detail::to_string(trace.as_vector().data(), described_frames);
}

// The first 16 entries, each as to_string(stacktrace) writes them.
std::string describe_std(std::stacktrace const& trace)
{
    std::string out;
    for (std::size_t i = 0; i < described_frames; ++i) {
        out += std::to_string(i);
        out += "# ";
        out += std::to_string(trace[i]);
        out += '\n';
    }
    return out;
}

template <class Trace, class Capture, class Describe>
void describe_cold(benchmark::State& state, Capture capture, Describe describe)
{
    Trace trace = capture();
    for (auto _ : state) {
        pid_t const child = ::fork();
        if (child == 0)
            ::_exit(describe(trace).size() > described_frames ? 0 : 1);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("the child did not describe the frames");
    }
}

kelvo::stacktrace::stacktrace capture_kelvo()
{
    kelvo::stacktrace::stacktrace trace = kelvo::stacktrace::stacktrace::from_addresses(nullptr, 0);
    auto body = [&] { trace = kelvo::stacktrace::stacktrace(); };
    at_depth(construct_depth, body);
    return trace;
}

std::stacktrace capture_std()
{
    std::stacktrace trace;
    auto body = [&] { trace = std::stacktrace::current(); };
    at_depth(construct_depth, body);
    return trace;
}

void describe_16_cold_kelvo(benchmark::State& state)
{
    describe_cold<kelvo::stacktrace::stacktrace>(state, capture_kelvo, describe_kelvo);
}
BENCHMARK(describe_16_cold_kelvo)->Name("describe_16_cold/kelvo")->Unit(benchmark::kMillisecond)->UseRealTime();

void describe_16_cold_std(benchmark::State& state)
{
    describe_cold<std::stacktrace>(state, capture_std, describe_std);
}
BENCHMARK(describe_16_cold_std)->Name("describe_16_cold/std_stacktrace")->Unit(benchmark::kMillisecond)->UseRealTime();

// The loop that constructs traces, one instantiation per side: the innermost
// of the benchmark's frames, the only one that differs between the sides.
template <class Construct>
__attribute__((noinline)) std::size_t construct_loop(benchmark::State& state)
{
    std::size_t frames = 0;
    for (auto _ : state) {
        auto const trace = Construct::make();
        frames = trace.size();
        benchmark::DoNotOptimize(frames);
    }
    return frames;
}

// Called through a pointer, so that the levels below are one instantiation
// of at_depth for both sides: the unwinder walks the same frames, whose
// unwinding instructions would otherwise differ with each side's loop
// inlined into them.
struct construct_body {
    std::size_t (*loop)(benchmark::State&);
    benchmark::State& state;
    std::size_t frames;
    void operator()() { frames = loop(state); }
};

// Constructs traces at the same depth; the counter says how many frames.
template <class Construct>
void construct(benchmark::State& state)
{
    construct_body body{&construct_loop<Construct>, state, 0};
    at_depth(construct_depth, body);
    state.counters["frames"] = static_cast<double>(body.frames);
}

struct kelvo_construct {
    static kelvo::stacktrace::stacktrace make() { return kelvo::stacktrace::stacktrace(); }
};

struct std_construct {
    static std::stacktrace make() { return std::stacktrace::current(); }
};

void construct_24_kelvo(benchmark::State& state)
{
    construct<kelvo_construct>(state);
}
BENCHMARK(construct_24_kelvo)->Name("construct_24/kelvo");

void construct_24_std(benchmark::State& state)
{
    construct<std_construct>(state);
}
BENCHMARK(construct_24_std)->Name("construct_24/std_stacktrace");

void describe_16_warm_kelvo(benchmark::State& state)
{
    kelvo::stacktrace::stacktrace const trace = capture_kelvo();
    benchmark::DoNotOptimize(describe_kelvo(trace));
    for (auto _ : state)
        benchmark::DoNotOptimize(describe_kelvo(trace));
}
BENCHMARK(describe_16_warm_kelvo)->Name("describe_16_warm/kelvo");

void describe_16_warm_std(benchmark::State& state)
{
    std::stacktrace const trace = capture_std();
    benchmark::DoNotOptimize(describe_std(trace));
    for (auto _ : state)
        benchmark::DoNotOptimize(describe_std(trace));
}
BENCHMARK(describe_16_warm_std)->Name("describe_16_warm/std_stacktrace");

}  // namespace
