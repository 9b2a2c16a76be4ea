// The exported operations of kelvo_atomic's lock pool, called by the
// header-level atomic code. None of them throws or fails.
#pragma once

#include <kelvo/atomic/config.hpp>

#include <cstddef>

namespace kelvo::atomics::detail::lock_pool {

// Lock the slot that the low 8 bits of hash select and return its handle.
// The two are the same lock; the names say how long the caller will hold it.
KELVO_ATOMIC_DECL void* short_lock(std::size_t hash) noexcept;
KELVO_ATOMIC_DECL void* long_lock(std::size_t hash) noexcept;
KELVO_ATOMIC_DECL void unlock(void* lock) noexcept;

// A full processor fence, and a compiler-only one.
KELVO_ATOMIC_DECL void thread_fence() noexcept;
KELVO_ATOMIC_DECL void signal_fence() noexcept;

// All of these are called with the slot of addr locked, passing its handle.
// allocate_wait_state returns null when memory ran out; wait and
// free_wait_state accept that null, and wait then polls instead of sleeping.
// wait returns with the lock held again, possibly without a notification.
KELVO_ATOMIC_DECL void* allocate_wait_state(void* lock, void const volatile* addr) noexcept;
KELVO_ATOMIC_DECL void free_wait_state(void* lock, void* state) noexcept;
KELVO_ATOMIC_DECL void wait(void* lock, void* state) noexcept;
KELVO_ATOMIC_DECL void notify_one(void* lock, void const volatile* addr) noexcept;
KELVO_ATOMIC_DECL void notify_all(void* lock, void const volatile* addr) noexcept;

}  // namespace kelvo::atomics::detail::lock_pool
