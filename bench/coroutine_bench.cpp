// A context-switch round trip (into a coroutine and back) through
// coroutine_context::jump, and through a generator's resume and yield,
// against glibc's swapcontext, in the same run.
#include "coroutine_bench_kelvo.hpp"
#include "round_trips.hpp"

#include <benchmark/benchmark.h>

#include <ucontext.h>

#include <cstdlib>
#include <vector>

namespace {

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

BENCHMARK_TEMPLATE(round_trips, coroutine_bench::kelvo_ping_pong)->Name("jump_round_trip/kelvo");
BENCHMARK_TEMPLATE(round_trips, ucontext_ping_pong)->Name("jump_round_trip/swapcontext");
BENCHMARK_TEMPLATE(round_trips, coroutine_bench::kelvo_generator_ping_pong)->Name("generator_round_trip/kelvo");
BENCHMARK_TEMPLATE(round_trips, ucontext_ping_pong)->Name("generator_round_trip/swapcontext");
