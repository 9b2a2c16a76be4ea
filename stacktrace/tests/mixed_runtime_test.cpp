// kelvo_stacktrace_from_exception in a process where a module other than the
// runtime it wraps defines __cxa_increment_exception_refcount: the trace
// pointer must still go to the spare word of the wrapped runtime's header.
#include <kelvo/stacktrace/detail/config.hpp>
#include <kelvo/stacktrace/detail/from_exception.hpp>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <exception>
#include <stdexcept>

extern "C" bool foreign_runtime_loaded() noexcept;

namespace throw_probe {

KELVO_STACKTRACE_NOINLINE void throw_runtime_error()
{
    throw std::runtime_error("probe");
}

}  // namespace throw_probe

namespace {

using kelvo::stacktrace::impl::current_exception_stacktrace;

void const* function_of(void const* address)
{
    Dl_info info = {};
    return ::dladdr(address, &info) ? info.dli_saddr : nullptr;
}

TEST(MixedRuntimes, TraceGoesWhereTheWrappedRuntimeKeepsItsSpareWord)
{
    ASSERT_TRUE(foreign_runtime_loaded());
    ASSERT_NE(::dlsym(RTLD_DEFAULT, "__cxa_increment_exception_refcount"), nullptr)
        << "the foreign definition is not in the process";
    std::exception_ptr kept;
    try {
        throw_probe::throw_runtime_error();
    } catch (std::runtime_error const& e) {
        void const* const* const trace = static_cast<void const* const*>(current_exception_stacktrace());
        ASSERT_NE(trace, nullptr);
        EXPECT_EQ(function_of(trace[0]), reinterpret_cast<void const*>(&throw_probe::throw_runtime_error));
        kept = std::current_exception();
        EXPECT_STREQ(e.what(), "probe");
    }
    // The runtime's own reference count still works: the object outlives its
    // handler in the pointer and is rethrown intact.
    try {
        std::rethrow_exception(kept);
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "probe");
        EXPECT_NE(current_exception_stacktrace(), nullptr);
    }
}

}  // namespace
