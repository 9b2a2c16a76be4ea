// A program that installs the crash handler and crashes, for the tests to
// watch from outside: crash_child TARGET MODE [OPTION...]. The modes:
//   segv, abort, overflow   a store to a bad address, abort(), a stack overflow
//   divide                  an integer division by zero
//   thread_overflow         a stack overflow on a thread named "worker-7" that
//                           prepared itself for crashes
//   plain_thread_overflow   the same on a thread that did not: reported only
//                           by the child linked with kelvo_stacktrace_crash_threads
//   inlined                 a store to a bad address in an inlined function
//   call_null, call_unmapped, call_top
//                           a call through a pointer to 0, to unmapped memory,
//                           to the page under the top of the user address space
//   call_unloaded           a call into a module after dlclose
//   bus                     a read from a file mapping past the file's end
//   smashed_stack           a bad store after overwriting the return address
//   guard_pages             two faults that an earlier handler resolves: exits 0
//   threads_at_once         8 threads named "faulty-0" to "faulty-7" store to
//                           a bad address at once
//   every_thread            a crash on the main thread, reporting every
//                           thread: "idle" waits, "deaf" blocks the request
//   uncaught, uncaught_int  a std::runtime_error, an int, thrown through a
//                           noexcept function, so std::terminate is called
// The options:
//   marker=PATH             an earlier SIGSEGV and SIGABRT handler creates PATH
//   earlier=hang|fault      an earlier SIGABRT handler that waits forever, or
//                           that faults
//   chdir=DIR               chdir after the installation
//   close_descriptors       closes every descriptor from 3 on after the
//                           installation, as a daemon does
//   replace=MOVED,OTHER     after the installation TARGET is renamed MOVED and
//                           a symlink to OTHER takes its place
//   terminate_marker=PATH   an earlier terminate handler creates PATH, then aborts
#include "crash_child_lib.hpp"

#include <kelvo/stacktrace/crash_report.hpp>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <string>

#include <thread>

#include <dlfcn.h>
#include <pthread.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace crash_child {

// A store to address 16: a real fault, not a null pointer a sanitizer checks.
int* volatile g_bad_pointer = reinterpret_cast<int*>(std::uintptr_t(16));
char const* g_marker = nullptr;
char const* g_temp_file = nullptr;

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

// In assembly: the sanitizer's check of a division by zero would come first.
__attribute__((noinline)) void divide_by_zero()
{
    unsigned volatile divisor = 0;
    unsigned quotient = 1;
    asm volatile("xorl %%edx, %%edx\n\tdivl %1" : "+a"(quotient) : "r"(divisor) : "rdx");
}

bool g_prepare_thread = true;

__attribute__((noinline)) void overflow_on_a_thread()
{
    std::thread worker([] {
        ::pthread_setname_np(::pthread_self(), "worker-7");
        if (g_prepare_thread && !kelvo::stacktrace::prepare_crash_thread())
            std::_Exit(5);
        overflow_the_stack();
        std::_Exit(4);  // not reached; keeps this frame out of a tail call
    });
    worker.join();
}

// Overwrites its own return address, as a buffer overrun on the stack does,
// then crashes: the unwinder's step past this frame faults.
__attribute__((noinline)) void crash_with_a_smashed_stack()
{
    void** const frame = static_cast<void**>(__builtin_frame_address(0));
    frame[1] = reinterpret_cast<void*>(std::uintptr_t(0xdead0000));
    *g_bad_pointer = 42;  // the crash on a smashed stack
    asm volatile("" ::: "memory");
}

// A dangling callback: where it points is set by the mode.
void (*volatile g_callback)() = nullptr;

__attribute__((noinline)) void call_dangling_callback()
{
    g_callback();  // the bad call
    asm volatile("" ::: "memory");
}

// One page of a file mapped, the file then cut to nothing: the page is gone.
__attribute__((noinline)) void read_past_the_end_of_a_mapped_file()
{
    int const fd = ::open(g_temp_file, O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd == -1 || ::ftruncate(fd, 4096) != 0)
        std::_Exit(5);
    void* const page = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    if (page == MAP_FAILED || ::ftruncate(fd, 0) != 0)
        std::_Exit(5);
    int volatile value = *static_cast<int volatile*>(page);  // the bus error
    (void)value;
}

// A guard page the program's own handler opens on the first touch, as a
// collector's barrier or a lazily mapped arena does.
char* g_guarded = nullptr;

void open_guard_page(int, siginfo_t* info, void*)
{
    char* const address = static_cast<char*>(info->si_addr);
    if (address < g_guarded || address >= g_guarded + 2 * 4096 ||
        ::mprotect(g_guarded, 2 * 4096, PROT_READ | PROT_WRITE) != 0)
        ::signal(SIGSEGV, SIG_DFL);  // not ours: give up, as such handlers do
}

int touch_guard_pages()
{
    void* const memory = ::mmap(nullptr, 2 * 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return 5;
    g_guarded = static_cast<char*>(memory);
    for (int i = 0; i < 2; ++i) {
        static_cast<char volatile*>(memory)[i * 4096] = 1;  // resolved by the earlier handler
        if (::mprotect(memory, 2 * 4096, PROT_NONE) != 0)
            return 5;
    }
    return 0;
}

// Threads that wait for each other, then all store through the bad pointer.
std::atomic<int> g_ready{0};
constexpr int faulting_threads = 8;

__attribute__((noinline)) void fault_together()
{
    g_ready.fetch_add(1);
    while (g_ready.load() < faulting_threads)
        ;
    *g_bad_pointer = 44;  // the crash of every thread
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void fault_on_threads()
{
    std::vector<std::thread> threads;
    for (int i = 0; i < faulting_threads; ++i)
        threads.emplace_back([i] {
            std::string const name = "faulty-" + std::to_string(i);
            ::pthread_setname_np(::pthread_self(), name.c_str());
            fault_together();
        });
    for (std::thread& t : threads)
        t.join();
}

// Two threads beside the main one, which crashes once both are named and
// waiting: one that answers the request for its stack, one that blocks it.
__attribute__((noinline)) void wait_idly()
{
    g_ready.fetch_add(1);
    for (;;)
        ::pause();  // the idle wait
}

__attribute__((noinline)) void crash_beside_other_threads()
{
    if (!kelvo::stacktrace::report_every_thread(true))
        std::_Exit(5);
    std::thread idle([] {
        ::pthread_setname_np(::pthread_self(), "idle");
        wait_idly();
    });
    std::thread deaf([] {
        ::pthread_setname_np(::pthread_self(), "deaf");
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
        wait_idly();
    });
    while (g_ready.load() < 2)
        ::usleep(1000);
    store_through_bad_pointer();
    idle.join();
    deaf.join();
}

bool g_throw_int = false;

__attribute__((noinline)) void throw_it()
{
    if (g_throw_int)
        throw 42;
    throw std::runtime_error("the uncaught one");  // the throw
}

__attribute__((noinline)) void call_without_exceptions() noexcept
{
    throw_it();
    asm volatile("" ::: "memory");
}

char const* g_terminate_marker = nullptr;

void earlier_terminate_handler()
{
    int const fd = ::open(g_terminate_marker, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd != -1)
        ::close(fd);
    std::abort();
}

void earlier_handler(int)
{
    int const fd = ::open(g_marker, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd != -1)
        ::close(fd);
}

void wait_forever(int)
{
    for (;;)
        ::pause();
}

void fault_in_handler(int)
{
    store_through_bad_pointer();
}

void install_earlier_handler(int signal_number, void (*handler)(int, siginfo_t*, void*))
{
    struct sigaction action = {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal_number, &action, nullptr);
}

bool starts_with(char const* text, char const* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace crash_child

int main(int argc, char** argv)
{
    using namespace crash_child;
    if (argc < 3)
        return 2;
    // The test wants the exit status, not a core file.
    rlimit const no_core = {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    std::string const target = argv[1], mode = argv[2];
    std::string const temp_file = target + ".data";
    g_temp_file = temp_file.c_str();
    for (int i = 3; i < argc; ++i) {
        if (starts_with(argv[i], "marker=")) {
            g_marker = argv[i] + 7;
            struct sigaction action = {};
            action.sa_handler = earlier_handler;
            sigemptyset(&action.sa_mask);
            ::sigaction(SIGSEGV, &action, nullptr);
            ::sigaction(SIGABRT, &action, nullptr);
        }
        if (starts_with(argv[i], "terminate_marker=")) {
            g_terminate_marker = argv[i] + 17;
            std::set_terminate(earlier_terminate_handler);
        }
        if (starts_with(argv[i], "earlier="))
            ::signal(SIGABRT, std::strcmp(argv[i] + 8, "hang") == 0 ? wait_forever : fault_in_handler);
    }
    if (mode == "guard_pages")
        install_earlier_handler(SIGSEGV, open_guard_page);
    if (!kelvo::stacktrace::install_crash_handler(target.c_str()))
        return 3;
    for (int i = 3; i < argc; ++i) {
        if (starts_with(argv[i], "chdir=") && ::chdir(argv[i] + 6) != 0)
            return 5;
        if (std::strcmp(argv[i], "close_descriptors") == 0)
            for (int fd = 3; fd < 1024; ++fd)
                ::close(fd);
        if (starts_with(argv[i], "replace=")) {
            std::string const names = argv[i] + 8;
            std::size_t const comma = names.find(',');
            if (comma == std::string::npos || ::rename(target.c_str(), names.substr(0, comma).c_str()) != 0 ||
                ::symlink(names.substr(comma + 1).c_str(), target.c_str()) != 0)
                return 5;
        }
    }

    struct {
        char const* mode;
        void (*crash)();
    } const crashes[] = {
        {"segv", store_through_bad_pointer},
        {"inlined", crash_in_inlined_store},
        {"abort", call_abort},
        {"overflow", overflow_the_stack},
        {"divide", divide_by_zero},
        {"thread_overflow", overflow_on_a_thread},
        {"plain_thread_overflow", overflow_on_a_thread},
        {"bus", read_past_the_end_of_a_mapped_file},
        {"smashed_stack", crash_with_a_smashed_stack},
        {"threads_at_once", fault_on_threads},
        {"every_thread", crash_beside_other_threads},
        {"uncaught", call_without_exceptions},
        {"uncaught_int", call_without_exceptions},
    };
    void (*crash)() = store_through_bad_pointer;
    for (auto const& c : crashes)
        if (mode == c.mode)
            crash = c.crash;
    g_prepare_thread = mode != "plain_thread_overflow";
    g_throw_int = mode == "uncaught_int";
    if (mode == "guard_pages") {
        return touch_guard_pages();
    } else if (starts_with(mode.c_str(), "call_")) {
        crash = call_dangling_callback;
        std::uintptr_t address = 0;
        if (mode == "call_unmapped")
            address = 0xdead0000;
        else if (mode == "call_top")
            address = 0x7ffffffff000;
        else if (mode == "call_unloaded") {
            void* const module = ::dlopen(KELVO_CRASH_CHILD_PLUGIN, RTLD_NOW);
            void* const function = module != nullptr ? ::dlsym(module, "crash_child_plugin_function") : nullptr;
            if (function == nullptr || ::dlclose(module) != 0)
                return 5;
            address = reinterpret_cast<std::uintptr_t>(function);
        }
        g_callback = reinterpret_cast<void (*)()>(address);
    }
    crash_child_lib_call(crash);
    return 4;  // did not crash
}
