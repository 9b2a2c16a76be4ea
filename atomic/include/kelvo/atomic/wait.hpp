// Blocking wait and notification on std::atomic-like objects, compiled into
// the application and served by kelvo_atomic's process-wide lock pool.
#pragma once

#include "kelvo/atomic/detail/lock_pool.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include <sched.h>

namespace kelvo::atomics {
namespace detail {

// The pool looks at the low 8 bits of the hash only. Objects are aligned, so
// an address's low bits are mostly zero: a Fibonacci multiply carries every
// address bit into the top byte, which becomes the slot number.
inline std::size_t address_hash(void const volatile* addr) noexcept
{
    auto const a = reinterpret_cast<std::uintptr_t>(addr);
    return static_cast<std::size_t>((a * UINT64_C(0x9e3779b97f4a7c15)) >> 56);
}

template <class Atomic>
using atomic_value_t = std::remove_cv_t<decltype(std::declval<Atomic const&>().load())>;

// Values are compared by their bytes, as std::atomic<T>::wait does: a NaN
// equals itself and -0.0 differs from +0.0.
template <class T>
bool same_bytes(T const& a, T const& b) noexcept
{
    static_assert(std::is_trivially_copyable_v<T>, "atomic values are trivially copyable");
    return std::memcmp(std::addressof(a), std::addressof(b), sizeof(T)) == 0;
}

// Before sleeping, watch the value for a while: a hand-off between two running
// threads takes well under a microsecond, a futex sleep and wake-up tens of
// microseconds. First pause-spins, which cost no system call, then a few
// yields, which let a notifier on the same processor run. The counts are the
// best of those measured with the ping-pong benchmark (16 to 256 spins, 0 to 8
// yields); the wait then costs at most a few microseconds of processor time.
inline constexpr int wait_spins = 16;
inline constexpr int wait_yields = 4;

template <class Atomic, class T>
bool changed_soon(Atomic const& obj, T const& old, std::memory_order order) noexcept
{
    for (int i = 0; i < wait_spins + wait_yields; ++i) {
        if (!same_bytes(obj.load(order), old))
            return true;
        if (i < wait_spins)
            __builtin_ia32_pause();
        else
            sched_yield();
    }
    return false;
}

// The waiter's side of the pool. The value is re-read under the slot lock: a
// notifier changes obj before it takes the same lock, so either this read
// sees the change or the notification finds this thread registered.
template <class Atomic, class T>
void wait_in_pool(Atomic const& obj, T const& old, std::memory_order order) noexcept
{
    void const volatile* const addr = std::addressof(obj);
    void* const lock = lock_pool::long_lock(address_hash(addr));
    void* const state = lock_pool::allocate_wait_state(lock, addr);
    while (same_bytes(obj.load(order), old))
        lock_pool::wait(lock, state);
    lock_pool::free_wait_state(lock, state);
    lock_pool::unlock(lock);
}

template <bool all, class Atomic>
void notify(Atomic const& obj) noexcept
{
    void const volatile* const addr = std::addressof(obj);
    void* const lock = lock_pool::long_lock(address_hash(addr));
    if (all)
        lock_pool::notify_all(lock, addr);
    else
        lock_pool::notify_one(lock, addr);
    lock_pool::unlock(lock);
}

}  // namespace detail

// Blocks while obj holds old (compared bytewise), reading obj with order.
// Returns once obj has been seen holding another value; a change that is
// undone before the waiter looks may go unseen, as with std::atomic.
template <class Atomic>
void wait(Atomic const& obj, detail::atomic_value_t<Atomic> old,
          std::memory_order order = std::memory_order_seq_cst) noexcept
{
    if (!detail::changed_soon(obj, old, order))
        detail::wait_in_pool(obj, old, order);
}

// Wakes one thread blocked in wait on obj. Call after changing obj; when
// nobody waits, it makes no system call.
template <class Atomic>
void notify_one(Atomic const& obj) noexcept
{
    detail::notify<false>(obj);
}

// Wakes every thread blocked in wait on obj. Call after changing obj.
template <class Atomic>
void notify_all(Atomic const& obj) noexcept
{
    detail::notify<true>(obj);
}

}  // namespace kelvo::atomics
