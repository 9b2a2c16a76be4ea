// Peak memory of the first description with source lines in a program with
// 20 000 functions: kelvo's stacktrace on the dwarf back end beside
// backward-cpp on libdw (Debian libbackward-cpp-dev), each in a process of its
// own. Prints the growth of the peak resident set that describing 16 frames
// caused, and the time it took.
#define BACKWARD_HAS_DW 1
#include <backward.hpp>

#include <kelvo/stacktrace/stacktrace.hpp>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" int (*const many_functions[])(int);

namespace {

long peak_kib()
{
    rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Recurses to a known depth before calling `body`, through functions with
// debugging information.
__attribute__((noinline)) int descend(int levels, std::function<void()> const& body)
{
    if (levels == 0) {
        body();
        return many_functions[0](1);
    }
    int r = descend(levels - 1, body) + many_functions[levels](levels);
    asm volatile("" : "+r"(r));
    return r;
}

std::size_t describe_kelvo()
{
    kelvo::stacktrace::stacktrace const trace;
    return kelvo::stacktrace::detail::to_string(trace.as_vector().data(), 16).size();
}

std::size_t describe_backward()
{
    backward::StackTrace trace;
    trace.load_here(32);
    backward::TraceResolver resolver;
    resolver.load_stacktrace(trace);
    std::size_t size = 0;
    for (std::size_t i = 0; i < 16 && i < trace.size(); ++i) {
        backward::ResolvedTrace const resolved = resolver.resolve(trace[i]);
        size += resolved.object_function.size() + resolved.source.filename.size();
    }
    return size;
}

void measure(char const* name, std::size_t (*describe)())
{
    pid_t const child = ::fork();
    if (child == 0) {
        long const before = peak_kib();
        auto const start = std::chrono::steady_clock::now();
        std::size_t size = 0;
        descend(12, [&] { size = describe(); });
        double const ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("%-12s peak resident set grew by %6ld KiB, %7.2f ms (%zu characters)\n", name, peak_kib() - before,
                    ms, size);
        std::fflush(stdout);
        ::_exit(size > 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
}

}  // namespace

int main()
{
    measure("kelvo", describe_kelvo);
    measure("backward-cpp", describe_backward);
}
