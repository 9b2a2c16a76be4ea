// kelvo_stacktrace_from_exception: the trace stored at throw and where it lies
// in the block, the size asked of the runtime, and the per-thread switch. A spy
// linked between the library and the runtime sees every size passed on.
#include "allocation_spy.hpp"
#include "next_definition.hpp"

#include <kelvo/stacktrace/detail/from_exception.hpp>
#include <kelvo/stacktrace/stacktrace.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <future>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define KELVO_TEST_VALGRIND 1
#endif

namespace st = kelvo::stacktrace;
using st::impl::current_exception_stacktrace;
using st::impl::ref_capture_stacktraces_at_throw;

// External and exported by the test program, so that dladdr can name them.
namespace throw_probe {

template <std::size_t N>
struct payload {
    char bytes[N];
};

KELVO_STACKTRACE_NOINLINE void throw_int(int value)
{
    throw value;
}

template <std::size_t N>
KELVO_STACKTRACE_NOINLINE void throw_payload()
{
    throw payload<N>{};
}

KELVO_STACKTRACE_NOINLINE void throw_from_depth(int levels)
{
    if (levels < 0)
        return;
    if (levels == 0)
        throw_int(0);  // a throw right here would go to a separate cold part
    throw_from_depth(levels - 1);
    asm volatile("" ::: "memory");  // keeps every level a real frame
}

}  // namespace throw_probe

namespace {

constexpr std::size_t trace_area = 4096;

// The function whose code holds the address.
void const* function_of(void const* address)
{
    Dl_info info = {};
    return ::dladdr(address, &info) ? info.dli_saddr : nullptr;
}

void const* fn(void (*f)())
{
    return reinterpret_cast<void const*>(f);
}
void const* fn(void (*f)(int))
{
    return reinterpret_cast<void const*>(f);
}

std::size_t entries(void const* trace)
{
    void const* const* const addresses = static_cast<void const* const*>(trace);
    std::size_t n = 0;
    while (addresses[n] != nullptr)
        ++n;
    return n;
}

// Each test leaves the calling thread capturing, as threads start.
class FromException : public testing::Test {
protected:
    void TearDown() override { ref_capture_stacktraces_at_throw() = true; }
};

TEST_F(FromException, TraceStartsInTheThrowingFunctionAndEndsWithNull)
{
    EXPECT_TRUE(ref_capture_stacktraces_at_throw());  // on from the start
    try {
        throw_probe::throw_int(7);
    } catch (int) {
        void const* const raw = current_exception_stacktrace();
        ASSERT_NE(raw, nullptr);
        st::stacktrace const trace = st::stacktrace::from_current_exception();
        ASSERT_GE(trace.size(), 2u);
        EXPECT_EQ(trace.size(), entries(raw));
        EXPECT_LT(trace.size(), trace_area / 8);
        EXPECT_EQ(function_of(trace[0].address()), fn(throw_probe::throw_int));
        EXPECT_EQ(allocation_spy_last_request(), 16 + trace_area);
    }
}

// The offset of the trace from the thrown object, and the size requested.
template <std::size_t N>
std::pair<std::ptrdiff_t, std::size_t> trace_placement()
{
    try {
        throw_probe::throw_payload<N>();
    } catch (throw_probe::payload<N> const& thrown) {
        char const* const trace = static_cast<char const*>(current_exception_stacktrace());
        EXPECT_EQ(function_of(*reinterpret_cast<void const* const*>(trace)), fn(throw_probe::throw_payload<N>));
        return {trace - reinterpret_cast<char const*>(&thrown), allocation_spy_last_request()};
    }
    return {0, 0};
}

TEST_F(FromException, TraceFollowsTheObjectRoundedUpTo16)
{
    struct {
        std::size_t size;
        std::ptrdiff_t offset;
        std::pair<std::ptrdiff_t, std::size_t> (*measure)();
    } const cases[] = {
        {1, 16, trace_placement<1>},
        {16, 16, trace_placement<16>},
        {17, 32, trace_placement<17>},
        {100, 112, trace_placement<100>},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << "-byte object");
        auto const placed = c.measure();
        EXPECT_EQ(placed.first, c.offset);
        EXPECT_EQ(placed.second, static_cast<std::size_t>(c.offset) + trace_area);
    }
}

TEST_F(FromException, SwitchedOffNoExtraSpaceAndNoTrace)
{
    struct {
        bool at_throw, at_query, traced;
    } const cases[] = {
        {true, true, true},
        {false, true, false},  // nothing was captured
        {true, false, false},  // captured, but this thread does not ask
        {false, false, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "capture " << c.at_throw << " at throw, " << c.at_query << " at query");
        ref_capture_stacktraces_at_throw() = c.at_throw;
        try {
            throw_probe::throw_payload<17>();
        } catch (throw_probe::payload<17> const&) {
            EXPECT_EQ(allocation_spy_last_request(), c.at_throw ? 32 + trace_area : 17);
            ref_capture_stacktraces_at_throw() = c.at_query;
            EXPECT_EQ(current_exception_stacktrace() != nullptr, c.traced);
            EXPECT_EQ(st::stacktrace::from_current_exception().empty(), !c.traced);
        }
    }
}

TEST_F(FromException, NullOutsideAHandler)
{
    EXPECT_EQ(current_exception_stacktrace(), nullptr);
    try {
        throw_probe::throw_int(1);
    } catch (int) {
    }
    EXPECT_EQ(current_exception_stacktrace(), nullptr);
    EXPECT_TRUE(st::stacktrace::from_current_exception().empty());
}

TEST_F(FromException, DeepStackKeepsThe511InnermostFrames)
{
    try {
        throw_probe::throw_from_depth(600);
    } catch (int) {
        void const* const raw = current_exception_stacktrace();
        ASSERT_NE(raw, nullptr);
        ASSERT_EQ(entries(raw), 511u);
        st::stacktrace const trace = st::stacktrace::from_current_exception();
        EXPECT_EQ(function_of(trace[0].address()), fn(throw_probe::throw_int));
        // Entry 1 is the call of throw_int, then the recursion all the way.
        EXPECT_EQ(function_of(trace[2].address()), fn(throw_probe::throw_from_depth));
        for (std::size_t i = 3; i < trace.size(); ++i)
            ASSERT_EQ(trace[i].address(), trace[2].address()) << "entry " << i;
    }
}

KELVO_STACKTRACE_NOINLINE st::stacktrace trace_of_rethrown(std::exception_ptr const& e)
{
    try {
        std::rethrow_exception(e);
    } catch (int) {
        return st::stacktrace::from_current_exception();
    }
    return st::stacktrace::from_addresses(nullptr, 0);
}

// No describing back end is linked: traces are compared as addresses.
std::vector<void const*> addresses_of(st::stacktrace const& trace)
{
    std::vector<void const*> addresses;
    for (st::frame const& f : trace)
        addresses.push_back(f.address());
    return addresses;
}

TEST_F(FromException, ExceptionPtrRethrownLaterKeepsItsTrace)
{
    std::exception_ptr saved;
    std::vector<void const*> in_handler;
    try {
        throw_probe::throw_int(3);
    } catch (int) {
        saved = std::current_exception();
        in_handler = addresses_of(st::stacktrace::from_current_exception());
    }
    ASSERT_FALSE(in_handler.empty());
    // The first handler is left; the object lives on in the pointer.
    EXPECT_EQ(addresses_of(trace_of_rethrown(saved)), in_handler);
    EXPECT_EQ(addresses_of(trace_of_rethrown(saved)), in_handler);
}

struct thread_report {
    bool started_on = false;
    std::size_t requested = 0;
    bool traced = false;
    bool other_thread_exception_traced = true;
};

TEST_F(FromException, EachThreadHasItsOwnSwitch)
{
    std::promise<void> switched_off;
    std::promise<std::exception_ptr> thrown_with_capture;
    thread_report off, on;

    std::thread quiet([&] {
        off.started_on = ref_capture_stacktraces_at_throw();
        ref_capture_stacktraces_at_throw() = false;
        switched_off.set_value();
        try {
            throw_probe::throw_payload<17>();
        } catch (throw_probe::payload<17> const&) {
            off.requested = allocation_spy_last_request();
            off.traced = current_exception_stacktrace() != nullptr;
        }
        // Thrown in the capturing thread, asked here with capture off.
        std::exception_ptr const e = thrown_with_capture.get_future().get();
        try {
            std::rethrow_exception(e);
        } catch (int) {
            off.other_thread_exception_traced = current_exception_stacktrace() != nullptr;
        }
    });
    std::thread loud([&] {
        switched_off.get_future().wait();  // the other thread is off by now
        on.started_on = ref_capture_stacktraces_at_throw();
        try {
            throw_probe::throw_payload<17>();
        } catch (throw_probe::payload<17> const&) {
            on.requested = allocation_spy_last_request();
            on.traced = current_exception_stacktrace() != nullptr;
        }
        try {
            throw_probe::throw_int(5);
        } catch (int) {
            thrown_with_capture.set_value(std::current_exception());
        }
    });
    quiet.join();
    loud.join();

    EXPECT_TRUE(off.started_on);
    EXPECT_EQ(off.requested, 17u);
    EXPECT_FALSE(off.traced);
    EXPECT_FALSE(off.other_thread_exception_traced);
    EXPECT_TRUE(on.started_on);
    EXPECT_EQ(on.requested, 32 + trace_area);
    EXPECT_TRUE(on.traced);
    EXPECT_TRUE(ref_capture_stacktraces_at_throw());  // this thread's own is untouched
}

// With malloc exhausted the runtime serves exceptions from its emergency pool,
// which holds about 16 blocks with a trace area and over 400 without, and
// ends the program when it is used up. Exit status: 0 when every exception
// came to life without a trace area, 1 for one that carried a trace, 2 when
// the heap could not be limited.
[[noreturn]] void throw_and_keep_with_malloc_exhausted(int count)
{
    static std::exception_ptr kept[100];  // allocated before the heap is full
    // No more address space than now: the heap cannot grow, and what is
    // free in it is taken below.
    unsigned long pages = 0;
    std::FILE* const statm = std::fopen("/proc/self/statm", "r");
    if (!statm || std::fscanf(statm, "%lu", &pages) != 1)
        ::_exit(2);
    std::fclose(statm);
    rlimit limit = {};
    ::getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = pages * ::sysconf(_SC_PAGESIZE);
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        ::_exit(2);
    static void* volatile taken;
    for (std::size_t size = std::size_t(1) << 20; size >= 16; size /= 2)
        while ((taken = std::malloc(size)) != nullptr) {
        }
    bool traced = false;
    for (int i = 0; i < count; ++i) {
        try {
            throw_probe::throw_int(i);
        } catch (int) {
            kept[i] = std::current_exception();
            traced =
                traced || current_exception_stacktrace() != nullptr || allocation_spy_last_request() != sizeof(int);
        }
    }
    ::_exit(traced ? 1 : 0);
}

TEST(FromExceptionDeathTest, WithMallocExhaustedExceptionsComeWithoutTraces)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator ends the process when the heap is full instead of failing";
#endif
#if defined(KELVO_TEST_VALGRIND)
    if (RUNNING_ON_VALGRIND)
        GTEST_SKIP() << "valgrind's allocator is not bound by the address-space limit";
#endif
    EXPECT_EXIT(throw_and_keep_with_malloc_exhausted(100), testing::ExitedWithCode(0), "");
}

TEST(FromExceptionLookup, ComesFirstAndFindsTheNextAllocator)
{
    // Throws reach the library: it defines the first allocator in lookup order.
    void* const library = ::dlopen("libkelvo_stacktrace_from_exception.so.1", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    void* const ours = ::dlsym(library, "__cxa_allocate_exception");
    EXPECT_EQ(::dlsym(RTLD_DEFAULT, "__cxa_allocate_exception"), ours);
    // From the program, the next definition is the library's own.
    EXPECT_EQ(st::detail::next_definition_or_abort("kelvo_stacktrace_from_exception", "__cxa_allocate_exception"),
              ours);
    ::dlclose(library);

    EXPECT_DEATH(st::detail::next_definition_or_abort("kelvo_stacktrace_from_exception", "kelvo_no_such_symbol"),
                 "kelvo_stacktrace_from_exception: no definition of kelvo_no_such_symbol after this library "
                 "in the symbol lookup order");
}

}  // namespace
