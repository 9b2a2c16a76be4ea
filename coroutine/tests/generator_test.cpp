// generator and protected_stack_allocator: coroutines used the way an
// application uses them, including what happens at the edges of their stacks.
#include <kelvo/coroutine/generator.hpp>
#include <kelvo/coroutine/protected_stack_allocator.hpp>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iomanip>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using kelvo::coroutines::generator;
using kelvo::coroutines::generator_default_stack_size;
using kelvo::coroutines::protected_stack_allocator;
using kelvo::coroutines::stack_context;
using kelvo::coroutines::stack_traits;

TEST(Generator, YieldsEachValueInOrderThenEnds)
{
    generator<int> g([](generator<int>::yield_type& yield) {
        for (int i = 1; i <= 5; ++i)
            yield(i * i);
    });
    std::vector<int> seen;
    for (int v : g)
        seen.push_back(v);
    EXPECT_EQ(seen, (std::vector<int>{1, 4, 9, 16, 25}));
    EXPECT_FALSE(g);
    // The loop above has run the body to its end, so reading a value and resuming must both be
    // refused with the same code.
    for (auto const& use : {std::function<void()>([&] { g.get(); }), std::function<void()>([&] { g(); })}) {
        try {
            use();
            ADD_FAILURE() << "no exception";
        } catch (kelvo::system::system_error const& e) {
            EXPECT_EQ(e.code(), kelvo::coroutines::coroutine_errc::no_valid_result);
            EXPECT_NE(dynamic_cast<kelvo::exception const*>(&e), nullptr) << "not thrown through throw_exception";
        }
    }
}

TEST(Generator, BodyThatNeverYieldsHasNoValue)
{
    bool ran = false;
    generator<int> g([&](generator<int>::yield_type&) { ran = true; });
    EXPECT_TRUE(ran) << "the body runs up to its first yield on construction";
    EXPECT_FALSE(g);
    EXPECT_EQ(g.begin(), g.end());
}

TEST(Generator, ExceptionFromTheBodyReachesTheCaller)
{
    generator<int> g([](generator<int>::yield_type& yield) {
        yield(1);
        throw std::runtime_error("body failed");
    });
    EXPECT_EQ(g.get(), 1);
    try {
        // Construction stopped at yield(1); this resumption runs into the throw, and the exception
        // leaves g() on the caller's stack.
        g();
        ADD_FAILURE() << "no exception";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "body failed");
    }
    EXPECT_FALSE(g);

    // With no yield before the throw, the body fails during construction, so the constructor
    // itself throws and no generator comes to exist.
    EXPECT_THROW(generator<int>([](generator<int>::yield_type&) { throw std::logic_error("at once"); }),
                 std::logic_error);
}

TEST(Generator, BodyTooLargeForItsStackIsRefused)
{
    // The body's state sits at the top of its stack and must leave the
    // minimum stack size below it.
    std::array<char, 6000> big{};
    big[0] = 1;
    auto const body = [big](generator<int>::yield_type& yield) { yield(big[0]); };
    // The captured array makes the body at least 6000 bytes: 8192 - 6000 leaves 2192, less than
    // the 8192 that must stay free. With 16384 about 10384 remain, which is enough.
    EXPECT_THROW(generator<int>(body, protected_stack_allocator(8192)), std::invalid_argument);
    generator<int> fits(body, protected_stack_allocator(16384));
    EXPECT_EQ(fits.get(), 1);
}

// Counts the live objects through a reference, so the count can still be read after the coroutine
// stack that held them is gone.
struct counted {
    int& live;
    explicit counted(int& l) : live(l) { ++live; }
    ~counted() { --live; }
};

TEST(Generator, DestroyingAnUnfinishedGeneratorUnwindsItsBody)
{
    int live = 0;
    bool after_last_yield = false;
    {
        generator<int> g([&](generator<int>::yield_type& yield) {
            counted outer(live);
            for (int i = 0;; ++i) {
                counted inner(live);
                yield(i);
            }
            // The loop has no exit of its own, so this line could run only if destroying the
            // generator resumed the body normally instead of unwinding it out of yield.
            after_last_yield = true;
        });
        g();
        g();
        // Construction yields 0 and the two resumptions yield 1 and 2. At each yield outer and the
        // current inner are alive, hence a count of 2.
        EXPECT_EQ(g.get(), 2);
        EXPECT_EQ(live, 2);
    }
    EXPECT_EQ(live, 0) << "destructors on the coroutine stack did not run";
    EXPECT_FALSE(after_last_yield);
}

TEST(Generator, MovingHandsOverTheBody)
{
    generator<int> a([](generator<int>::yield_type& yield) {
        yield(10);
        yield(20);
    });
    generator<int> b(std::move(a));
    EXPECT_FALSE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(b.get(), 10);
    generator<int> c([](generator<int>::yield_type& yield) { yield(99); });
    // c still holds a body suspended at yield(99). The assignment replaces it with the one that
    // began in a, so the next resumption continues after yield(10).
    c = std::move(b);
    EXPECT_EQ(c().get(), 20);
}

TEST(Generator, GeneratorsNest)
{
    // The inner generator's caller is itself a coroutine.
    generator<long> pairs([](generator<long>::yield_type& yield) {
        generator<int> numbers([](generator<int>::yield_type& inner) {
            for (int i = 1; i <= 100; ++i)
                inner(i);
        });
        // Each round takes two numbers, so the inner count must be even: with an odd count the
        // second get() would find no value and throw. The first round reads 1 and 2 and yields 2,
        // the last reads 99 and 100 and yields 9900.
        while (numbers) {
            long const first = numbers.get();
            numbers();
            yield(first * numbers.get());
            numbers();
        }
    });
    long total = 0, count = 0;
    for (long v : pairs)
        total += v, ++count;
    long want = 0;
    for (long i = 1; i <= 100; i += 2)
        want += i * (i + 1);
    EXPECT_EQ(count, 50);
    EXPECT_EQ(total, want);
}

// An allocator that lets the test see the stack it handed out.
struct recording_allocator {
    protected_stack_allocator inner;
    stack_context* seen;
    // Stores the context before returning it, so the body can already read the stack's bounds when
    // it first runs inside the generator's constructor. The pointed-to context must outlive that
    // use.
    stack_context allocate() const { return *seen = inner.allocate(); }
    void deallocate(stack_context& sctx) const noexcept { inner.deallocate(sctx); }
};

// A recursion of about a kilobyte per level down to margin bytes above the
// bottom of the stack; every frame is checked on the way back.
struct descent {
    char const* bottom;
    std::size_t margin;
    char const* lowest;
    bool intact = true;

    // Returns the depth reached.
    std::uint64_t down(std::uint64_t depth)
    {
        // Volatile makes each write and read below a real memory access, so the compiler can't
        // drop the array or assume its contents on the way back.
        char volatile frame[1000];
        // The fill value is the depth cut to a char. It repeats every 256 levels, but neighbouring
        // frames always differ, so an overlap between them shows.
        for (auto& b : frame)
            b = char(depth);
        char const* const here = const_cast<char const*>(frame);
        if (here < lowest)
            lowest = here;
        // The deeper calls run between filling and checking this frame. The recursion stops at the
        // first frame whose start is within margin bytes of the bottom, which leaves room for that
        // last call to finish.
        std::uint64_t const reached = std::size_t(here - bottom) > margin ? down(depth + 1) : depth;
        for (auto& b : frame)
            intact = intact && b == char(depth);
        return reached;
    }
};

TEST(Generator, RecursionUsesTheWholeStack)
{
#if defined(KELVO_COROUTINE_ASAN)
    if (__asan_get_current_fake_stack())
        GTEST_SKIP() << "with detect_stack_use_after_return, frames live on the sanitizer's fake stack";
#endif
    // Both objects are declared before g because its body and allocator refer to them, and g is
    // destroyed first.
    stack_context sctx;
    descent d{nullptr, 4096, nullptr};
    generator<std::uint64_t> g(
        [&](generator<std::uint64_t>::yield_type& yield) {
            d.bottom = static_cast<char const*>(sctx.sp) - sctx.size;
            d.lowest = static_cast<char const*>(sctx.sp);
            yield(d.down(1));
        },
        recording_allocator{protected_stack_allocator(256 * 1024), &sctx});
    ASSERT_TRUE(g);
    EXPECT_EQ(sctx.size, 256u * 1024);
    // 256 KiB at a little over 1000 bytes a level gives at most about 250 levels, so 100 is a
    // loose lower bound that tolerates larger frames.
    EXPECT_GE(g.get(), 100u);
    EXPECT_TRUE(d.intact) << "a frame was overwritten";
    // A lowest address under the bottom would turn negative in the next check and wrap to a huge
    // size there; this line names that case directly.
    EXPECT_GE(d.lowest, d.bottom);
    EXPECT_LE(std::size_t(d.lowest - d.bottom), d.margin) << "the recursion stopped short of the stack's end";
}

// Being volatile, it is read afresh at each level, so the compiler can't conclude that the
// recursion never returns. The stack runs out long before depth could reach this value.
volatile std::uint64_t g_never = ~std::uint64_t(0);

std::uint64_t descend_forever(std::uint64_t depth)
{
    char volatile frame[1000];
    frame[0] = char(depth);
    if (depth == g_never)
        return 0;
    // Adding frame[0] after the call keeps it from becoming a tail call, which would reuse one
    // frame and never overflow.
    return descend_forever(depth + 1) + frame[0];
}

TEST(GeneratorDeathTest, StackOverflowFaultsOnTheGuardPage)
{
    auto const overflow = [] {
        generator<std::uint64_t> g([](generator<std::uint64_t>::yield_type& yield) { yield(descend_forever(0)); },
                                   protected_stack_allocator(64 * 1024));
        // Reached only if the overflow did not fault; the child then ends without the expected
        // signal and the test fails.
        std::fprintf(stderr, "overflow went unnoticed: %llu\n", static_cast<unsigned long long>(g.get()));
    };
#if defined(KELVO_COROUTINE_ASAN)
    // The sanitizer catches the fault itself and reports it.
    EXPECT_EXIT(overflow(), testing::ExitedWithCode(1), "AddressSanitizer: (stack-overflow|SEGV)");
#else
    // Each frame is about a kilobyte, smaller than a page, so the descent can't step over the
    // guard page without touching it.
    EXPECT_EXIT(overflow(), testing::KilledBySignal(SIGSEGV), "");
#endif
}

// Ordinary library code a body may run, each giving a result that depends
// on all of its work.
struct ordinary_code {
    char const* what;
    std::size_t (*run)();
};

// Each run() must return a nonzero result, because the tests below take zero as failure. The
// lambdas capture nothing, which lets them convert to plain function pointers.
ordinary_code const ordinary_bodies[] = {
    {"regex_match of (a|b)* on 200 characters",
     [] { return std::size_t(std::regex_match(std::string(200, 'a'), std::regex("(a|b)*"))); }},
    {"regex_search on 200 characters",
     [] {
         std::smatch m;
         // The string needs a name because the match results hold iterators into it; regex_search
         // does not accept a temporary here.
         std::string const text = std::string(200, 'x') + "@y";
         return std::size_t(std::regex_search(text, m, std::regex("[a-z]+@")));
     }},
    {"ostringstream of numbers",
     [] {
         std::ostringstream out;
         out << 3.14159 << ' ' << std::setw(12) << 1e300 << ' ' << std::hex << 48879;
         return out.str().size();
     }},
    {"snprintf of a long double",
     [] {
         // The number prints with about 4000 digits before the point and 20 after it, so 8192
         // bytes hold it whole. The buffer itself also lies on the coroutine's stack and counts
         // towards its use.
         char text[8192];
         return std::size_t(std::snprintf(text, sizeof text, "%.20Lf %a", 1e4000L, 0.1));
     }},
};

TEST(GeneratorDeathTest, DefaultStackRunsOrdinaryLibraryCode)
{
    for (auto const& code : ordinary_bodies) {
        SCOPED_TRACE(code.what);
        // In a child of its own: an overflow of the stack kills the process.
        EXPECT_EXIT(
            {
                generator<std::size_t> g([&](generator<std::size_t>::yield_type& yield) { yield(code.run()); });
                _exit(g && g.get() != 0 ? 0 : 2);
            },
            testing::ExitedWithCode(0), "");
    }
}

// Paints the stack it hands out, so that the depth a body reached shows.
struct painted_allocator {
    protected_stack_allocator inner;
    stack_context* seen;
    stack_context allocate() const
    {
        stack_context const sctx = inner.allocate();
        // Writing every byte also commits every page of the stack, unlike a plain allocation,
        // where only touched pages are.
        std::memset(static_cast<char*>(sctx.sp) - sctx.size, paint, sctx.size);
        return *seen = sctx;
    }
    void deallocate(stack_context& sctx) const noexcept { inner.deallocate(sctx); }
    static constexpr unsigned char paint = 0xA5;
};

TEST(Generator, DefaultStackHasFourfoldMarginOverOrdinaryLibraryCode)
{
#if defined(KELVO_COROUTINE_ASAN)
    GTEST_SKIP() << "the sanitizer's frames are about four times larger; there the default only has to fit";
#endif
#if defined(KELVO_COROUTINE_VALGRIND)
    if (RUNNING_ON_VALGRIND)
        GTEST_SKIP() << "memcheck takes the look at the stack's dead part for reads below the stack pointer";
#endif
    for (auto const& code : ordinary_bodies) {
        SCOPED_TRACE(code.what);
        stack_context sctx;
        // Declared outside the block because the stack is unmapped when g goes; the body sets it
        // before its first yield, that is, during construction.
        std::size_t used = 0;
        {
            generator<std::size_t> g(
                [&](generator<std::size_t>::yield_type& yield) {
                    // The code must have returned before the scan: its frames are dead by then,
                    // but the bytes they overwrote still differ from the paint.
                    std::size_t const result = code.run();
                    auto const* bottom = static_cast<unsigned char const*>(sctx.sp) - sctx.size;
                    std::size_t untouched = 0;
                    // Scans upward from the low end to the first changed byte, the deepest one
                    // written. If 8380608 of the 8388608 bytes are still painted, used is 8000,
                    // and the default size must be at least 32000.
                    while (untouched < sctx.size && bottom[untouched] == painted_allocator::paint)
                        ++untouched;
                    used = sctx.size - untouched;
                    yield(result);
                },
                painted_allocator{protected_stack_allocator(8 << 20), &sctx});
            EXPECT_NE(g.get(), 0u);
        }
        EXPECT_GT(used, 0u);
        EXPECT_GE(generator_default_stack_size, 4 * used) << code.what << " used " << used << " bytes";
    }
}

// The permissions of the mapping in this process that contains address.
std::string permissions_at(void const* address)
{
    // The file is opened anew on each call, so the answer reflects the mappings as they are now,
    // before or after an unmap.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    auto const a = reinterpret_cast<std::uintptr_t>(address);
    while (std::getline(maps, line)) {
        std::uintptr_t from = 0, to = 0;
        char perms[5] = {};
        // The end address is exclusive, so an address equal to it belongs to the next mapping, if
        // any. Four permission characters and a terminator fill perms exactly.
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, perms) == 3 && from <= a && a < to)
            return perms;
    }
    return "unmapped";
}

TEST(ProtectedStackAllocator, MapsWholePagesAboveAGuardPage)
{
    std::size_t const page = stack_traits::page_size();
    // Requests of 0 and 100 are raised to the minimum, and 1 MiB is already whole pages. With
    // 4096-byte pages, 65537 + 4095 is 69632, exactly 17 pages, one more than 64 KiB.
    struct {
        std::size_t requested, usable;
    } const cases[] = {
        {0, stack_traits::minimum_size()},
        {100, stack_traits::minimum_size()},
        {64 * 1024 + 1, 64 * 1024 + page},
        {1 << 20, 1 << 20},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.requested);
        protected_stack_allocator const alloc(c.requested);
        stack_context sctx = alloc.allocate();
        EXPECT_EQ(sctx.size, c.usable);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(sctx.sp) % page, 0u);
        // Taken before deallocate(), which empties sctx, because the address is looked up once
        // more afterwards.
        char* const bottom = static_cast<char*>(sctx.sp) - sctx.size;
        EXPECT_EQ(permissions_at(bottom), "rw-p");
        EXPECT_EQ(permissions_at(static_cast<char*>(sctx.sp) - 1), "rw-p");
        // The two checks cover the highest and the lowest byte of the guard page.
        EXPECT_EQ(permissions_at(bottom - 1), "---p") << "no guard page below the stack";
        EXPECT_EQ(permissions_at(bottom - page), "---p");
        alloc.deallocate(sctx);
        EXPECT_EQ(sctx.sp, nullptr);
        // Asks only that the address is no longer readable and writable, so "unmapped" is one of
        // several answers that pass.
        EXPECT_NE(permissions_at(bottom), "rw-p");
    }
    EXPECT_EQ(protected_stack_allocator().size(), stack_traits::default_size());
}

}  // namespace
