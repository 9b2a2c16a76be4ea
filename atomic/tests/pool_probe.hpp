// Helpers of the white-box lock-pool tests: a held slot, the futex call
// counters of the test build, and polling for a state another thread reaches.
#pragma once

#include "kelvo/atomic/detail/lock_pool.hpp"
#include "lock_pool_internals.hpp"

#include <chrono>
#include <thread>

namespace kelvo::atomics::test {

namespace detail = kelvo::atomics::detail;
namespace pool = kelvo::atomics::detail::lock_pool;

inline detail::test_seams& seams()
{
    return detail::g_test_seams;
}

// Polls until pred holds. Never times out itself: a state that is never
// reached shows up as the test's ctest timeout, not as a timing assertion.
template <class Pred>
void wait_until(Pred pred)
{
    while (!pred())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Reads fields that the slot lock guards, under that lock.
template <class F>
auto under_lock(std::size_t slot, F f)
{
    void* const lock = pool::long_lock(slot);
    auto result = f(detail::g_lock_pool[slot]);
    pool::unlock(lock);
    return result;
}

// A slot that has never had a wait-state list, for tests that watch one
// being created or grown (lists live as long as the process).
inline std::size_t fresh_slot(std::size_t from)
{
    for (std::size_t slot = from; slot < detail::pool_size; ++slot)
        if (!under_lock(slot, [](detail::lock_slot& s) { return s.list; }))
            return slot;
    return detail::pool_size;
}

// A slot held for the lifetime of the object.
struct held_slot {
    explicit held_slot(std::size_t hash) : lock(pool::long_lock(hash)) {}
    ~held_slot() { pool::unlock(lock); }
    held_slot(held_slot const&) = delete;
    held_slot& operator=(held_slot const&) = delete;

    detail::lock_slot& slot() const { return *static_cast<detail::lock_slot*>(lock); }
    detail::wait_state_list& list() const { return *slot().list; }

    void* const lock;
};

}  // namespace kelvo::atomics::test
