// A switch round trip (into a context and back) through jump_fcontext,
// against the least a switch can do that keeps the same state: the six
// callee-saved registers, MXCSR and the x87 control word. Both bounce in the
// same ways, between a member function of the caller and a loop of the callee.
#include "round_trips.hpp"

#include <kelvo/context/detail/fcontext.hpp>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

// void* minimal_switch(void** from, void* to, void* data): saves the state on
// the running stack, stores that stack's pointer in *from, resumes the stack
// to and returns data there. Pushes and pops, with the resume address as the
// return address, so that the processor's return prediction sees a call.
// minimal_entry starts a new stack: the function in the r12 slot gets data.
asm(R"(
    .text
    .p2align 4
    .type minimal_switch, @function
minimal_switch:
    pushq   %rbp
    pushq   %rbx
    pushq   %r15
    pushq   %r14
    pushq   %r13
    pushq   %r12
    subq    $8, %rsp
    stmxcsr (%rsp)
    fnstcw  4(%rsp)
    movq    %rsp, (%rdi)
    movq    %rsi, %rsp
    ldmxcsr (%rsp)
    fldcw   4(%rsp)
    addq    $8, %rsp
    popq    %r12
    popq    %r13
    popq    %r14
    popq    %r15
    popq    %rbx
    popq    %rbp
    movq    %rdx, %rax
    ret
    .size minimal_switch, .-minimal_switch

    .p2align 4
    .type minimal_entry, @function
minimal_entry:
    movq    %rax, %rdi
    call    *%r12
    ud2
    .size minimal_entry, .-minimal_entry
)");

extern "C" void* minimal_switch(void** from, void* to, void* data);
extern "C" void minimal_entry();

namespace {

namespace ctx = kelvo::context::detail;

constexpr std::size_t stack_size = 64 * 1024;

// The top of a stack, 16-byte aligned.
char* top_of(std::vector<char>& stack)
{
    auto const top = reinterpret_cast<std::uintptr_t>(stack.data() + stack.size());
    return reinterpret_cast<char*>(top & ~std::uintptr_t(15));
}

// How the two sides reach the switch: straight from their own code, so that
// the switch returns to a call site other than the one that called it, or
// through one function that both sides call, as coroutine_context::jump is.
enum class reach { direct, shared };

template <reach how>
class kelvo_round_trip {
public:
    kelvo_round_trip() : stack(stack_size)
    {
        callee = ctx::make_fcontext(top_of(stack), stack_size - 16, &bounce);
        round_trip();  // start it: from here on each jump is a plain switch
    }

    __attribute__((noinline)) void round_trip() { callee = jump(callee).fctx; }

private:
    static ctx::transfer_t jump(ctx::fcontext_t to)
    {
        if constexpr (how == reach::shared)
            return jump_shared(to);
        else
            return ctx::jump_fcontext(to, nullptr);
    }
    __attribute__((noinline)) static ctx::transfer_t jump_shared(ctx::fcontext_t to)
    {
        return ctx::jump_fcontext(to, nullptr);
    }

    static void bounce(ctx::transfer_t t)
    {
        for (;;)
            t = jump(t.fctx);
    }

    std::vector<char> stack;
    ctx::fcontext_t callee;
};

template <reach how>
class minimal_round_trip {
public:
    minimal_round_trip() : stack(stack_size)
    {
        // The record minimal_switch pops: the modes, r12 to rbp, the resume address.
        auto* const frame = reinterpret_cast<std::uint64_t*>(top_of(stack)) - 8;
        std::memset(frame, 0, 8 * sizeof(std::uint64_t));
        __asm__ __volatile__("stmxcsr %0\n\tfnstcw %1"
                             : "=m"(*reinterpret_cast<std::uint32_t*>(frame)),
                               "=m"(*(reinterpret_cast<std::uint16_t*>(frame) + 2)));
        frame[1] = reinterpret_cast<std::uint64_t>(&bounce);  // r12
        frame[7] = reinterpret_cast<std::uint64_t>(&minimal_entry);
        callee = frame;
        minimal_switch(&caller, callee, this);
    }

    __attribute__((noinline)) void round_trip() { jump(&caller, callee); }

private:
    static void jump(void** from, void* to)
    {
        if constexpr (how == reach::shared)
            jump_shared(from, to);
        else
            minimal_switch(from, to, nullptr);
    }
    __attribute__((noinline)) static void jump_shared(void** from, void* to) { minimal_switch(from, to, nullptr); }

    static void bounce(void* data)
    {
        auto* const self = static_cast<minimal_round_trip*>(data);
        for (;;)
            jump(&self->callee, self->caller);
    }

    std::vector<char> stack;
    void* caller = nullptr;
    void* callee = nullptr;
};

}  // namespace

BENCHMARK_TEMPLATE(round_trips, kelvo_round_trip<reach::direct>)->Name("switch_round_trip/kelvo");
BENCHMARK_TEMPLATE(round_trips, minimal_round_trip<reach::direct>)->Name("switch_round_trip/minimal_switch");
BENCHMARK_TEMPLATE(round_trips, kelvo_round_trip<reach::shared>)->Name("switch_round_trip_shared/kelvo");
BENCHMARK_TEMPLATE(round_trips, minimal_round_trip<reach::shared>)->Name("switch_round_trip_shared/minimal_switch");
