// The four functions that GCC 12's <stacktrace> calls, which Debian ships no
// libstdc++_libbacktrace for, forwarded to libgcc's libbacktrace.a.
#include <backtrace.h>

#include <cstdint>

extern "C" {

backtrace_state* __glibcxx_backtrace_create_state(const char* filename, int threaded, backtrace_error_callback error,
                                                  void* data)
{
    return backtrace_create_state(filename, threaded, error, data);
}

// One frame more to skip: this forwarder's own.
__attribute__((noinline)) int __glibcxx_backtrace_simple(backtrace_state* state, int skip,
                                                         backtrace_simple_callback callback,
                                                         backtrace_error_callback error, void* data)
{
    int const result = backtrace_simple(state, skip + 1, callback, error, data);
    asm volatile("" ::: "memory");  // a real call, not a jump: this frame stays
    return result;
}

int __glibcxx_backtrace_pcinfo(backtrace_state* state, std::uintptr_t pc, backtrace_full_callback callback,
                               backtrace_error_callback error, void* data)
{
    return backtrace_pcinfo(state, pc, callback, error, data);
}

int __glibcxx_backtrace_syminfo(backtrace_state* state, std::uintptr_t address, backtrace_syminfo_callback callback,
                                backtrace_error_callback error, void* data)
{
    return backtrace_syminfo(state, address, callback, error, data);
}

}  // extern "C"
