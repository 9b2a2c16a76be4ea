// kelvo_ping_pong: two coroutine_contexts, the caller's and one on a stack
// from protected_stack_allocator, jumping to each other; and the same bounce
// as a generator.
#include "coroutine_bench_kelvo.hpp"

#include <kelvo/coroutine/detail/coroutine_context.hpp>
#include <kelvo/coroutine/generator.hpp>
#include <kelvo/coroutine/protected_stack_allocator.hpp>

#include <cstdlib>

namespace coroutine_bench {

namespace co = kelvo::coroutines;

struct kelvo_ping_pong::state {
    co::protected_stack_allocator alloc;
    co::stack_context stack = alloc.allocate();
    co::detail::coroutine_context caller;
    co::detail::coroutine_context callee{&bounce, co::detail::preallocated{stack.sp, stack.size, stack}};

    static void bounce(kelvo::context::detail::transfer_t t)
    {
        auto* const self = static_cast<state*>(co::detail::coroutine_context::entered(t));
        for (;;)
            self->callee.jump(self->caller);
    }
};

kelvo_ping_pong::kelvo_ping_pong() : s(new state)
{
    s->caller.jump(s->callee, s);  // start it: from here on each jump is a plain switch
}

kelvo_ping_pong::~kelvo_ping_pong()
{
    // The coroutine stays suspended in its loop; its stack holds nothing to destroy.
    s->alloc.deallocate(s->stack);
    delete s;
}

void kelvo_ping_pong::round_trip()
{
    s->caller.jump(s->callee);
}

struct kelvo_generator_ping_pong::state {
    co::generator<int> g{[](co::generator<int>::yield_type& yield) {
        for (;;)
            yield(0);
    }};
};

kelvo_generator_ping_pong::kelvo_generator_ping_pong() : s(new state) {}

kelvo_generator_ping_pong::~kelvo_generator_ping_pong()
{
    delete s;
}

void kelvo_generator_ping_pong::round_trip()
{
    s->g();
}

}  // namespace coroutine_bench
