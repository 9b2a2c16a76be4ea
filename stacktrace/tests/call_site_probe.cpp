// Built with -O2: the instruction after each call belongs to the next line.
#include "call_site_probe.hpp"

namespace call_site_probe {

std::size_t const capture_line = __LINE__ + 3;
KELVO_STACKTRACE_NOINLINE kelvo::stacktrace::stacktrace capture_then_add(int& counter)
{
    kelvo::stacktrace::stacktrace trace;
    counter += 7;
    return trace;
}

std::size_t const collect_line = __LINE__ + 3;
KELVO_STACKTRACE_NOINLINE std::size_t collect_then_add(void const** out, std::size_t capacity, int& counter)
{
    std::size_t const n = kelvo::stacktrace::detail::this_thread_frames::collect(out, capacity, 0);
    counter += static_cast<int>(n);
    return n;
}

}  // namespace call_site_probe
