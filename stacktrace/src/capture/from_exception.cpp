// kelvo_stacktrace_from_exception: the exception runtime's allocation entry
// point, capturing the throwing thread's stack into the exception object. Must
// come before the runtime in symbol lookup; exports none of the capture.
#include "next_definition.hpp"

#include <kelvo/stacktrace/detail/capture.hpp>
#include <kelvo/stacktrace/detail/from_exception.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <dlfcn.h>
#include <link.h>

namespace {

using allocate_exception_fn = void* (*)(std::size_t) noexcept;

// The trace area behind the thrown object: 511 addresses and the terminator.
constexpr std::size_t trace_area_size = 4096;

// The runtime's header before the thrown object, in either layout.
constexpr std::size_t runtime_header_size = 128;

// Where the trace pointer sits, counted back from the object: the header's
// leading spare word, or the padding 8 bytes into the header.
constexpr std::size_t spare_word_offset = runtime_header_size;
constexpr std::size_t header_padding_offset = runtime_header_size - 8;

// Thrown objects are aligned to 16 bytes; the object is rounded up to that
// so that the trace area behind it is aligned too.
constexpr std::size_t object_alignment = 16;

// Whether the module that holds code also defines symbol. Another module
// defining it says nothing about this one.
bool module_defines(void const* code, char const* symbol) noexcept
{
    Dl_info where = {};
    link_map* module = nullptr;
    if (!::dladdr1(code, &where, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) || !module)
        return false;
    // The program itself has an empty name; its handle is that of dlopen(null).
    void* const handle = ::dlopen(module->l_name[0] ? module->l_name : nullptr, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return false;
    // The lookup also searches the module's dependencies: keep only a
    // definition in the module itself.
    Dl_info found = {};
    void* const definition = ::dlsym(handle, symbol);
    bool const defined_here = definition && ::dladdr(definition, &found) && found.dli_fbase == where.dli_fbase;
    ::dlclose(handle);
    return defined_here;
}

// The runtime whose allocation this library wraps, and where its header has
// the spare word for the trace pointer: spare_word_offset bytes before the
// object in a runtime that provides __cxa_increment_exception_refcount, whose
// header starts with a spare word; otherwise the padding at
// header_padding_offset. Asked
// of the runtime itself, since a second one may be loaded in the process.
struct wrapped_runtime {
    allocate_exception_fn allocate;
    std::size_t trace_pointer_offset;
};

wrapped_runtime const& runtime() noexcept
{
    static wrapped_runtime const wrapped = [] {
        void* const allocate = kelvo::stacktrace::detail::next_definition_or_abort("kelvo_stacktrace_from_exception",
                                                                                   "__cxa_allocate_exception");
        return wrapped_runtime{reinterpret_cast<allocate_exception_fn>(allocate),
                               module_defines(allocate, "__cxa_increment_exception_refcount") ? spare_word_offset
                                                                                              : header_padding_offset};
    }();
    return wrapped;
}

void** trace_pointer_slot(void* object) noexcept
{
    return reinterpret_cast<void**>(static_cast<char*>(object) - runtime().trace_pointer_offset);
}

// The runtime serves what malloc cannot from a small emergency pool, and ends
// the program once that is used up too: a block with the trace area takes as
// much of the pool as about thirty without. So the trace area is asked for
// only while malloc could still serve the whole block; a thread that takes
// the memory in between leaves the block to the pool, as without this test.
bool malloc_could_serve(std::size_t block) noexcept
{
    void* const probe = std::malloc(runtime_header_size + block);
    std::free(probe);
    return probe != nullptr;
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

void const* current_exception_stacktrace() noexcept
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
    allocate_exception_fn const allocate = runtime().allocate;
    // Sizes that the trace area would wrap round are left to the runtime,
    // which cannot serve them anyway.
    if (!kelvo::stacktrace::impl::ref_capture_stacktraces_at_throw() ||
        size > SIZE_MAX - (object_alignment - 1) - trace_area_size - runtime_header_size)
        return allocate(size);
    std::size_t const object_size = (size + object_alignment - 1) & ~(object_alignment - 1);
    if (!malloc_could_serve(object_size + trace_area_size))
        return allocate(size);  // no trace: the exception matters more
    void* const object = allocate(object_size + trace_area_size);
    if (object == nullptr)
        return object;
    void* const trace = static_cast<char*>(object) + object_size;
    // Skips this function too: the trace starts in the one that throws.
    kelvo::stacktrace::detail::this_thread_frames::safe_dump_to_impl(trace, trace_area_size, 1);
    *trace_pointer_slot(object) = trace;
    return object;
}
