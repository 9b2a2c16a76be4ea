// Stack traces: kelvo's capture against glibc's backtrace() at the same depth,
// and describing frames against backtrace_symbols and against the same
// listing written by hand, side by side in one run.
#include "at_depth.hpp"

#include <kelvo/stacktrace/detail/capture.hpp>
#include <kelvo/stacktrace/detail/listing.hpp>
#include <kelvo/stacktrace/frame.hpp>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

namespace {

// Deeper than any capture below, so that every capture fills its array.
constexpr int stack_depth = 80;

template <std::size_t frames>
void collect_kelvo(benchmark::State& state)
{
    auto body = [&] {
        void const* out[frames];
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

// The length of kelvo's numbered listing of `count` addresses.
std::size_t describe_frames_kelvo(void const* const* addresses, std::size_t count)
{
    // A frame array is an address array.
    return kelvo::stacktrace::detail::to_string(reinterpret_cast<kelvo::stacktrace::frame const*>(addresses), count)
        .size();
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

// The listing's text with nothing but the work it needs: one dladdr and one
// demangling (into a buffer kept across frames) per frame, appended to one string.
std::string list_by_hand(void* const* addresses, std::size_t count, char*& buffer, std::size_t& size)
{
    std::string out;
    out.reserve(64 * count);
    for (std::size_t i = 0; i < count; ++i) {
        if (i >= 10)
            out += static_cast<char>('0' + i / 10 % 10);  // listings here stay below 100 frames
        else
            out += ' ';
        out += static_cast<char>('0' + i % 10);
        out += "# ";
        Dl_info info = {};
        bool const found = ::dladdr(addresses[i], &info) != 0;
        std::size_t const before = out.size();
        if (found && info.dli_sname) {
            int status = 0;
            if (char* const d = abi::__cxa_demangle(info.dli_sname, buffer, &size, &status)) {
                buffer = d;
                out += d;
            } else {
                out += info.dli_sname;
            }
        }
        if (out.size() == before) {
            std::uintptr_t const value = reinterpret_cast<std::uintptr_t>(addresses[i]);
            char hex[18] = {'0', 'x'};
            for (int digit = 0; digit < 16; ++digit)
                hex[2 + digit] = "0123456789ABCDEF"[value >> (60 - 4 * digit) & 0xF];
            out.append(hex, sizeof hex);
        }
        if (found && info.dli_fname) {
            out += " in ";
            out += info.dli_fname;
        }
        out += '\n';
    }
    return out;
}

template <std::size_t frames>
void describe_by_hand(benchmark::State& state)
{
    void* addresses[frames];
    capture_at_depth<frames>(addresses);
    char* buffer = nullptr;
    std::size_t size = 0;
    if (list_by_hand(addresses, frames, buffer, size).size() != describe_frames_kelvo(addresses, frames))
        state.SkipWithError("the hand-written listing differs from kelvo's");
    for (auto _ : state)
        benchmark::DoNotOptimize(list_by_hand(addresses, frames, buffer, size));
    std::free(buffer);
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
    benchmark::RegisterBenchmark("describe_24/kelvo", describe_kelvo<24>);
    benchmark::RegisterBenchmark("describe_24/by_hand", describe_by_hand<24>);
    return 0;
}();
