// kelvo_stacktrace_from_exception: the exception runtime's allocation entry
// point, capturing the throwing thread's stack into the exception object. Must
// come before the runtime in symbol lookup; exports none of the capture.
#define KELVO_STACKTRACE_DECL __attribute__((visibility("hidden")))
#include "capture.hpp"
#include "next_definition.hpp"

#include <kelvo/stacktrace/detail/from_exception.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>

// Present only in runtimes whose exception header starts with a spare word;
// the other layout has its spare word, padding, 8 bytes further on.
extern "C" __attribute__((weak)) void __cxa_increment_exception_refcount(void*) noexcept;

namespace {

using allocate_exception_fn = void* (*)(std::size_t) noexcept;

// The trace area behind the thrown object: 511 addresses and the terminator.
constexpr std::size_t trace_area_size = 4096;

void** trace_pointer_slot(void* object) noexcept
{
    std::size_t const before = &__cxa_increment_exception_refcount != nullptr ? 128 : 120;
    return reinterpret_cast<void**>(static_cast<char*>(object) - before);
}

allocate_exception_fn runtime_allocate_exception() noexcept
{
    static allocate_exception_fn const orig_allocate_exception = reinterpret_cast<allocate_exception_fn>(
        kelvo::stacktrace::detail::next_definition_or_abort("__cxa_allocate_exception"));
    return orig_allocate_exception;
}

}  // namespace

namespace kelvo {
namespace stacktrace {
namespace impl {

bool& ref_capture_stacktraces_at_throw() noexcept
{
    static thread_local bool g_capture_stacktraces_at_throw = true;
    return g_capture_stacktraces_at_throw;
}

const void* current_exception_stacktrace() noexcept
{
    if (!ref_capture_stacktraces_at_throw())
        return nullptr;
    std::exception_ptr const current = std::current_exception();
    if (!current)
        return nullptr;
    // The handle holds nothing but the thrown object's address.
    static_assert(sizeof current == sizeof(void*), "exception_ptr is the object's address");
    void* object;
    std::memcpy(&object, &current, sizeof object);
    return *trace_pointer_slot(object);
}

void assert_no_pending_traces() noexcept {}

}  // namespace impl
}  // namespace stacktrace
}  // namespace kelvo

extern "C" __attribute__((visibility("default"))) void* __cxa_allocate_exception(std::size_t size) noexcept
{
    allocate_exception_fn const allocate = runtime_allocate_exception();
    // Sizes that the trace area would wrap round are left to the runtime,
    // which cannot serve them anyway.
    if (!kelvo::stacktrace::impl::ref_capture_stacktraces_at_throw() || size > SIZE_MAX - 15 - trace_area_size)
        return allocate(size);
    std::size_t const object_size = (size + 15) & ~std::size_t(15);
    void* const object = allocate(object_size + trace_area_size);
    if (object == nullptr)
        return object;
    void* const trace = static_cast<char*>(object) + object_size;
    // Skips this function too: the trace starts in the one that throws.
    kelvo::stacktrace::detail::this_thread_frames::safe_dump_to_impl(trace, trace_area_size, 1);
    *trace_pointer_slot(object) = trace;
    return object;
}
