// A saved execution context on a caller-provided stack, switched with one
// pointer per jump. Five words, copied freely; it owns neither stack nor handle.
#pragma once

#include <kelvo/context/detail/fcontext.hpp>
#include <kelvo/coroutine/config.hpp>
#include <kelvo/coroutine/stack_context.hpp>

#include <cstddef>

namespace kelvo {
namespace coroutines {
namespace detail {

// The stack a new context runs on. sp is the highest address of the stack
// (one past its last byte); the stack grows down from it over size bytes.
struct preallocated {
    void* sp = nullptr;
    std::size_t size = 0;
    stack_context sctx;  // the allocator's description, only carried along
};

class coroutine_context;

// What every jump hands over: the context that left, so that the side which
// resumes can store that context's new suspended state in it, and the
// pointer meant for the resumed side. It lives in the frame of the
// suspended jump.
struct jump_record {
    coroutine_context* from;
    void* data;
};

class KELVO_COROUTINE_DECL coroutine_context {
public:
    typedef void (*ctx_fn)(kelvo::context::detail::transfer_t);

    // The execution running now; it gets a handle when it first jumps away.
    coroutine_context() noexcept;
    // A context that starts fn on palloc's stack when first jumped to. fn
    // must begin with entered() and must never return.
    coroutine_context(ctx_fn fn, preallocated const& palloc) noexcept;
    coroutine_context(coroutine_context const& other) noexcept;
    coroutine_context& operator=(coroutine_context const& other) noexcept;

    // Suspends the running execution into this context and resumes other,
    // which receives param. Returns the pointer passed by whichever
    // execution jumps back to this context.
    void* jump(coroutine_context& other, void* param = nullptr) noexcept;

    // The first thing a context function does: stores the first jumper's
    // suspended state in that jumper's context and returns what it passed.
    static void* entered(kelvo::context::detail::transfer_t t) noexcept
    {
        auto* const record = static_cast<jump_record*>(t.data);
        record->from->handle = t.fctx;
        return record->data;
    }

    preallocated const& stack() const noexcept { return palloc; }

private:
    preallocated palloc;
    kelvo::context::detail::fcontext_t handle;
};

}  // namespace detail
}  // namespace coroutines
}  // namespace kelvo
