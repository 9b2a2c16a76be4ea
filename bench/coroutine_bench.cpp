// A context-switch round trip (into a coroutine and back) through
// coroutine_context::jump, and through a generator's resume and yield,
// against glibc's swapcontext, in the same run.
#include "round_trips.hpp"

#include <kelvo/coroutine/detail/coroutine_context.hpp>
#include <kelvo/coroutine/generator.hpp>
#include <kelvo/coroutine/protected_stack_allocator.hpp>

#include <benchmark/benchmark.h>

#include <ucontext.h>

#include <cstdlib>
#include <vector>

namespace {

namespace co = kelvo::coroutines;

// Two coroutine_contexts, the caller's and one on a stack from
// protected_stack_allocator, jumping to each other.
class kelvo_ping_pong {
public:
    kelvo_ping_pong()
    {
        caller.jump(callee, this);  // start it: from here on each jump is a plain switch
    }
    ~kelvo_ping_pong()
    {
        // The coroutine stays suspended in its loop; its stack holds nothing to destroy.
        alloc.deallocate(stack);
    }
    kelvo_ping_pong(kelvo_ping_pong const&) = delete;
    kelvo_ping_pong& operator=(kelvo_ping_pong const&) = delete;

    // Into the coroutine and back: two switches.
    __attribute__((noinline)) void round_trip() { caller.jump(callee); }

private:
    static void bounce(kelvo::context::detail::transfer_t t)
    {
        auto* const self = static_cast<kelvo_ping_pong*>(co::detail::coroutine_context::entered(t));
        for (;;)
            self->callee.jump(self->caller);
    }

    co::protected_stack_allocator alloc;
    co::stack_context stack = alloc.allocate();
    co::detail::coroutine_context caller;
    co::detail::coroutine_context callee{&bounce, co::detail::preallocated{stack.sp, stack.size, stack}};
};

// A generator whose body yields forever: each round trip resumes it for the
// next value, with everything a generator does around the switch.
class kelvo_generator_ping_pong {
public:
    __attribute__((noinline)) void round_trip() { g(); }

private:
    co::generator<int> g{[](co::generator<int>::yield_type& yield) {
        for (;;)
            yield(0);
    }};
};

// The peer: the same bouncing coroutine on ucontext.
class ucontext_ping_pong {
public:
    ucontext_ping_pong() : stack(64 * 1024)
    {
        getcontext(&callee);
        callee.uc_stack.ss_sp = stack.data();
        callee.uc_stack.ss_size = stack.size();
        callee.uc_link = nullptr;
        makecontext(&callee, reinterpret_cast<void (*)()>(&bounce), 1, this);
        round_trip();
    }

    __attribute__((noinline)) void round_trip() { swapcontext(&caller, &callee); }

private:
    // makecontext passes int arguments; a pointer fits on x86-64 in one.
    static void bounce(ucontext_ping_pong* self)
    {
        for (;;)
            swapcontext(&self->callee, &self->caller);
    }

    std::vector<char> stack;
    ucontext_t caller, callee;
};

}  // namespace

BENCHMARK_TEMPLATE(round_trips, kelvo_ping_pong)->Name("jump_round_trip/kelvo");
BENCHMARK_TEMPLATE(round_trips, ucontext_ping_pong)->Name("jump_round_trip/swapcontext");
BENCHMARK_TEMPLATE(round_trips, kelvo_generator_ping_pong)->Name("generator_round_trip/kelvo");
BENCHMARK_TEMPLATE(round_trips, ucontext_ping_pong)->Name("generator_round_trip/swapcontext");
