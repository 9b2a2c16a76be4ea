// A program that installs the crash handler and crashes, for the tests to
// watch from outside: crash_child TARGET segv|inlined|abort|overflow [MARKER]. With MARKER a
// handler installed earlier creates that file, to show that it is chained.
#include "crash_child_lib.hpp"

#include <kelvo/stacktrace/crash_report.hpp>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace crash_child {

// A store to address 16: a real fault, not a null pointer a sanitizer checks.
int* volatile g_bad_pointer = reinterpret_cast<int*>(std::uintptr_t(16));
const char* g_marker = nullptr;

__attribute__((noinline)) void store_through_bad_pointer()
{
    *g_bad_pointer = 42;  // the crash
    asm volatile("" ::: "memory");
}

inline __attribute__((always_inline)) void store_inlined()
{
    *g_bad_pointer = 43;  // the inlined crash
}

__attribute__((noinline)) void crash_in_inlined_store()
{
    store_inlined();  // the inlined call
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void call_abort()
{
    std::abort();
}

bool volatile g_deeper = true;

// Overflows the stack: the handler must run on its alternate stack.
__attribute__((noinline)) int recurse(int depth)
{
    char volatile frame[512];
    frame[0] = static_cast<char>(depth);
    return (g_deeper ? recurse(depth + 1) : 0) + frame[0];
}

__attribute__((noinline)) void overflow_the_stack()
{
    recurse(0);
}

void earlier_handler(int)
{
    int const fd = ::open(g_marker, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd != -1)
        ::close(fd);
}

}  // namespace crash_child

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    // The test wants the exit status, not a core file.
    rlimit const no_core = {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (argc > 3) {
        crash_child::g_marker = argv[3];
        struct sigaction action = {};
        action.sa_handler = crash_child::earlier_handler;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGSEGV, &action, nullptr);
        ::sigaction(SIGABRT, &action, nullptr);
    }
    if (!kelvo::stacktrace::install_crash_handler(argv[1]))
        return 3;
    void (*crash)() = crash_child::store_through_bad_pointer;
    if (std::strcmp(argv[2], "inlined") == 0)
        crash = crash_child::crash_in_inlined_store;
    else if (std::strcmp(argv[2], "abort") == 0)
        crash = crash_child::call_abort;
    else if (std::strcmp(argv[2], "overflow") == 0)
        crash = crash_child::overflow_the_stack;
    crash_child_lib_call(crash);
    return 4;  // did not crash
}
