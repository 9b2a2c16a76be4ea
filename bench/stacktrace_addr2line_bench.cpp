// What source lines cost: describing frames with the addr2line back end (one
// tool run per question) against the basic back end, and against running
// addr2line or llvm-symbolizer once for the whole batch of addresses; then
// the dwarf back end (libdw in process) against the addr2line back end and
// the batched tool, warm (module list built) and cold (first call).
// Children do the work here, so every pair is timed by the wall clock.
#include "at_depth.hpp"
#include "stacktrace_backends.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int stack_depth = 40;

// The innermost frames of a recursion in this program: one module, so that
// one tool run can answer for all of them.
std::vector<void*> frames_of_this_program(std::size_t count)
{
    std::vector<void*> out(count);
    auto body = [&] { ::backtrace(out.data(), static_cast<int>(count)); };
    at_depth(stack_depth, body);
    return out;
}

// The program's addresses as its file knows them.
std::vector<std::string> file_relative(std::vector<void*> const& addresses)
{
    Dl_info info = {};
    ::dladdr(addresses[0], &info);
    std::vector<std::string> out;
    for (void* a : addresses) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%zx",
                      reinterpret_cast<std::uintptr_t>(a) - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
        out.push_back(text);
    }
    return out;
}

// Runs a tool and returns the size of what it printed; 0 if it did not run.
std::size_t run_tool(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) == -1)
        return 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    int const rc = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::size_t total = 0;
    char buffer[4096];
    for (ssize_t n; rc == 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        total += static_cast<std::size_t>(n);
    ::close(fds[0]);
    if (rc == 0)
        ::waitpid(child, nullptr, 0);
    return total;
}

void describe_backend(benchmark::State& state, char const* path, std::size_t count)
{
    void* const listing = load_stacktrace_backend(path);
    if (listing == nullptr) {
        state.SkipWithError("back end not loadable");
        return;
    }
    std::vector<void*> const addresses = frames_of_this_program(count);
    // Untimed first call: a back end that keeps state is measured warm.
    describe_with_backend(listing, addresses.data(), count);
    for (auto _ : state)
        benchmark::DoNotOptimize(describe_with_backend(listing, addresses.data(), count));
    state.SetItemsProcessed(state.iterations() * count);
}

std::string own_path()
{
    char path[4096];
    ssize_t const n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// One run for the batch: function names, demangled, with file and line.
void describe_batch(benchmark::State& state, std::vector<std::string> command, std::size_t count)
{
    for (auto const& a : file_relative(frames_of_this_program(count)))
        command.push_back(a);
    if (run_tool(command) == 0) {
        state.SkipWithError("tool did not run");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(run_tool(command));
    state.SetItemsProcessed(state.iterations() * count);
}

// Its first call: a new session, every module reported and read from scratch.
void describe_cold(benchmark::State& state, std::size_t count)
{
    std::vector<void*> const addresses = frames_of_this_program(count);
    for (auto _ : state)
        benchmark::DoNotOptimize(describe_in_new_dwarf_session(addresses.data(), count));
    state.SetItemsProcessed(state.iterations() * count);
}

void register_dwarf(char const* what, std::size_t count)
{
    std::string const w = what;
    std::vector<std::string> const addr2line = {"/usr/bin/addr2line", "-Cfipe", own_path()};
    for (char const* when : {"_warm", "_cold"}) {
        std::string const group = w + when;
        if (when[1] == 'w')
            benchmark::RegisterBenchmark((group + "/kelvo").c_str(), describe_backend, KELVO_STACKTRACE_DWARF, count)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
        else
            benchmark::RegisterBenchmark((group + "/kelvo").c_str(), describe_cold, count)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((group + "/addr2line_backend").c_str(), describe_backend,
                                     KELVO_STACKTRACE_ADDR2LINE, count)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((group + "/addr2line_batch").c_str(), describe_batch, addr2line, count)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    }
}

void register_pair(char const* what, std::size_t count)
{
    std::string const w = what;
    benchmark::RegisterBenchmark((w + "/kelvo").c_str(), describe_backend, KELVO_STACKTRACE_ADDR2LINE, count)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((w + "/basic").c_str(), describe_backend, KELVO_STACKTRACE_BASIC, count)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    std::vector<std::string> const addr2line = {"/usr/bin/addr2line", "-Cpfe", own_path()};
    benchmark::RegisterBenchmark((w + "/addr2line_batch").c_str(), describe_batch, addr2line, count)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    std::vector<std::string> const symbolizer = {"/usr/bin/llvm-symbolizer", "--obj=" + own_path()};
    benchmark::RegisterBenchmark((w + "/llvm-symbolizer_batch").c_str(), describe_batch, symbolizer, count)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

// Each group is <what>/kelvo beside <what>/<peer>.
int const registered = [] {
    register_pair("describe_1", 1);
    register_pair("describe_16", 16);
    register_dwarf("dwarf_describe_1", 1);
    register_dwarf("dwarf_describe_16", 16);
    return 0;
}();
