// Coroutine stacks mapped from the system with an inaccessible guard page
// below each, so that an overflow faults instead of corrupting memory.
#pragma once

#include <kelvo/coroutine/detail/sanitizer.hpp>
#include <kelvo/coroutine/stack_context.hpp>
#include <kelvo/coroutine/stack_traits.hpp>

#include <sys/mman.h>

#include <cstddef>
#include <new>

namespace kelvo {
namespace coroutines {

// Stacks mapped with a guard page below them, so that an overflow ends in
// SIGSEGV rather than corrupting memory; only the pages touched are committed.
class protected_stack_allocator {
public:
    // The size is raised to stack_traits::minimum_size() and rounded up to
    // whole pages. The hard stack limit is not applied: it bounds the main
    // thread's stack, not memory mapped for a coroutine.
    explicit protected_stack_allocator(std::size_t size = stack_traits::default_size()) noexcept : requested(size) {}

    // Throws std::bad_alloc when the system has no memory to map.
    stack_context allocate() const
    {
        std::size_t const page = stack_traits::page_size();
        std::size_t size = requested < stack_traits::minimum_size() ? stack_traits::minimum_size() : requested;
        size = (size + page - 1) / page * page;
        void* const base =
            mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (base == MAP_FAILED)
            throw std::bad_alloc();
        if (mprotect(base, page, PROT_NONE) != 0) {
            munmap(base, size + page);
            throw std::bad_alloc();
        }
        stack_context sctx;
        sctx.size = size;
        sctx.sp = static_cast<char*>(base) + page + size;
        return sctx;
    }

    // Unmaps a stack from allocate(), guard page included, and empties sctx.
    void deallocate(stack_context& sctx) const noexcept
    {
        if (!sctx.sp)
            return;
        std::size_t const page = stack_traits::page_size();
        char* const bottom = static_cast<char*>(sctx.sp) - sctx.size;
        detail::forget_stack(bottom, sctx.size);
        munmap(bottom - page, sctx.size + page);
        sctx = stack_context();
    }

    // The size asked for at construction.
    std::size_t size() const noexcept { return requested; }

private:
    std::size_t requested;
};

}  // namespace coroutines
}  // namespace kelvo
