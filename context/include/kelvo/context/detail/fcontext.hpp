// Execution contexts switched with one pointer per jump: the interface of
// kelvo_context. The layout of transfer_t is fixed: it is returned in rax:rdx.
#pragma once

#include <kelvo/context/config.hpp>

#include <cstddef>

namespace kelvo {
namespace context {
namespace detail {

// A suspended execution: the address of its saved registers on its own stack.
typedef void* fcontext_t;

// What a jump hands to the side that resumes: the state of the side that
// left (to resume it later) and the pointer that side passed.
struct transfer_t {
    fcontext_t fctx;
    void* data;
};

extern "C" {

// Suspends the running execution and resumes `to`, which receives `data`.
// Returns when some execution jumps back to the suspended state; `to` is
// consumed and must not be resumed again.
KELVO_CONTEXT_DECL transfer_t jump_fcontext(fcontext_t const to, void* data);

// Prepares a context on the stack whose highest address is `sp` (the stack
// grows down from there; `size` bytes below it belong to the stack). The
// first jump to the result calls `fn` there. `fn` must never return: if it
// does, there is nothing to resume and the process ends with _exit(0).
KELVO_CONTEXT_DECL fcontext_t make_fcontext(void* sp, std::size_t size, void (*fn)(transfer_t));
}

}  // namespace detail
}  // namespace context
}  // namespace kelvo
