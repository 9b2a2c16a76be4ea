// coroutine_context: its five words, copying, and the jump protocol between
// contexts on stacks the test allocates, as coroutine objects use it.
#include <kelvo/coroutine/detail/coroutine_context.hpp>
#include <kelvo/coroutine/protected_stack_allocator.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

using kelvo::context::detail::transfer_t;
using kelvo::coroutines::protected_stack_allocator;
using kelvo::coroutines::stack_context;
using kelvo::coroutines::detail::coroutine_context;
using kelvo::coroutines::detail::preallocated;

static_assert(sizeof(coroutine_context) == 5 * sizeof(std::uint64_t), "five words");
static_assert(sizeof(preallocated) == 4 * sizeof(std::uint64_t), "four words");

struct words {
    std::uint64_t w[5];
    explicit words(coroutine_context const& c) { std::memcpy(w, &c, sizeof w); }
    bool operator==(words const& o) const { return std::memcmp(w, o.w, sizeof w) == 0; }
};

// A stack from the allocator, described as a context wants it.
struct owned_stack {
    protected_stack_allocator alloc{64 * 1024};
    stack_context sctx = alloc.allocate();
    ~owned_stack() { alloc.deallocate(sctx); }
    preallocated palloc() const { return preallocated{sctx.sp, sctx.size, sctx}; }
};

void never_started(transfer_t)
{
    std::abort();
}

TEST(CoroutineContext, DefaultContextIsAllZero)
{
    coroutine_context const c;
    for (std::uint64_t w : words(c).w)
        EXPECT_EQ(w, 0u);
}

TEST(CoroutineContext, CopyAndAssignmentCopyAllFiveWords)
{
    owned_stack stack;
    preallocated palloc = stack.palloc();
    palloc.sctx.size = 0x1234;  // carried along, never read
    coroutine_context const made(never_started, palloc);
    words const original(made);
    EXPECT_EQ(original.w[0], reinterpret_cast<std::uint64_t>(stack.sctx.sp));
    EXPECT_EQ(original.w[1], stack.sctx.size);
    EXPECT_EQ(original.w[2], 0x1234u);
    EXPECT_EQ(original.w[3], reinterpret_cast<std::uint64_t>(stack.sctx.sp));
    EXPECT_NE(original.w[4], 0u) << "a made context has a handle";

    coroutine_context const copy(made);
    EXPECT_TRUE(words(copy) == original);
    coroutine_context assigned;
    coroutine_context& result = (assigned = made);
    EXPECT_EQ(&result, &assigned);
    EXPECT_TRUE(words(assigned) == original);
}

TEST(CoroutineContext, SelfAssignmentChangesNothing)
{
    owned_stack stack;
    coroutine_context c(never_started, stack.palloc());
    words const before(c);
    coroutine_context& alias = c;
    coroutine_context& result = (c = alias);
    EXPECT_EQ(&result, &c);
    EXPECT_TRUE(words(c) == before);
}

// Three contexts: the test's own, ping and pong. Ping and pong hand a number
// back and forth, each adding one, and ping reports to the test at the end.
struct match {
    coroutine_context main;
    coroutine_context ping;
    coroutine_context pong;
    std::uintptr_t rounds = 0;
    int errors = 0;
};

void* as_ptr(std::uintptr_t v)
{
    return reinterpret_cast<void*>(v);
}
std::uintptr_t as_int(void* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

void ping_fn(transfer_t t)
{
    auto* const m = static_cast<match*>(coroutine_context::entered(t));
    std::uintptr_t ball = 1;
    for (std::uintptr_t i = 0; i < m->rounds; ++i) {
        std::uintptr_t const back = as_int(m->ping.jump(m->pong, as_ptr(ball)));
        m->errors += back != ball + 1;
        ball = back + 1;
    }
    m->ping.jump(m->main, as_ptr(ball));
    std::abort();
}

void pong_fn(transfer_t t)
{
    auto* const m = static_cast<match*>(coroutine_context::entered(t));
    // Back to the test until ping serves.
    std::uintptr_t ball = as_int(m->pong.jump(m->main, nullptr));
    for (;;) {
        std::uintptr_t const back = as_int(m->pong.jump(m->ping, as_ptr(ball + 1)));
        m->errors += back != ball + 2;
        ball = back;
    }
}

TEST(CoroutineContext, PingPongPassesTheDataPointerEachWay)
{
    owned_stack ping_stack, pong_stack;
    match m;
    m.rounds = 50000;
    m.ping = coroutine_context(ping_fn, ping_stack.palloc());
    m.pong = coroutine_context(pong_fn, pong_stack.palloc());

    EXPECT_EQ(m.main.jump(m.pong, &m), nullptr);
    EXPECT_NE(words(m.main).w[4], 0u) << "the running context got its handle on its first jump";
    std::uintptr_t const final_ball = as_int(m.main.jump(m.ping, &m));
    EXPECT_EQ(m.errors, 0);
    EXPECT_EQ(final_ball, 2 * m.rounds + 1);
    // The stacks the contexts were made on are still theirs.
    EXPECT_EQ(m.ping.stack().sp, ping_stack.sctx.sp);
    EXPECT_EQ(m.pong.stack().size, pong_stack.sctx.size);
}

}  // namespace
