// A second interposer of the runtime's exception allocation, loaded after
// kelvo_stacktrace_from_exception and before the runtime: it records the size
// that the library asks of the runtime, per thread, and passes the call on.
#include "allocation_spy.hpp"

#include <dlfcn.h>

namespace {

thread_local std::size_t g_last_request = 0;

}  // namespace

extern "C" void* __cxa_allocate_exception(std::size_t size) noexcept
{
    using allocate_fn = void* (*)(std::size_t) noexcept;
    static allocate_fn const next = reinterpret_cast<allocate_fn>(::dlsym(RTLD_NEXT, "__cxa_allocate_exception"));
    g_last_request = size;
    return next(size);
}

std::size_t allocation_spy_last_request() noexcept
{
    return g_last_request;
}
