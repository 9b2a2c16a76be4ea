// Internals of kelvo_atomic shared by its sources and its white-box tests: the
// slot table, the wait-state lists and the address search. None is exported.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kelvo::atomics::detail {

inline constexpr std::size_t pool_size = 256;
inline constexpr std::uint32_t locked_bit = 1;
inline constexpr std::uint32_t contended_bit = 2;
inline constexpr std::uint32_t unlock_step = 4;  // the counter in bits 2 to 31

// Shared by every thread that waits on one address of a slot. Every field is
// guarded by the slot lock; notify_count is also the futex word waiters sleep on.
struct wait_state {
    std::size_t ref_count;
    std::size_t index;  // position in the list's wait-state array
    std::uint32_t notify_count;
    std::uint32_t waiter_count;
};

// One block: this header, then capacity addresses, then capacity wait-state
// pointers. The block is 16-byte aligned and the header 16 bytes long, so the
// address array suits the aligned 16-byte loads of the vectorised search.
struct wait_state_list {
    struct header {
        std::size_t size;  // addresses in use
        std::size_t capacity;
    };
    header head;

    void const volatile** addresses() noexcept { return reinterpret_cast<void const volatile**>(this + 1); }
    wait_state** wait_states() noexcept
    {
        return reinterpret_cast<wait_state**>(reinterpret_cast<char*>(this + 1) + head.capacity * sizeof(void*));
    }

    // A zeroed list, or a copy of old with room for capacity addresses; null
    // when memory ran out.
    static wait_state_list* allocate_buffer(std::size_t capacity, wait_state_list* old) noexcept;
};
static_assert(sizeof(wait_state_list) == 16);

// One cache line each, so that unrelated objects never share a line.
struct alignas(64) lock_slot {
    std::atomic<std::uint32_t> state;  // bit 0 locked, bit 1 contended, unlock counter above
    wait_state_list* list;             // guarded by the lock
    bool teardown;                     // set by the exit clean-up
};
static_assert(sizeof(lock_slot) == 64);

extern lock_slot g_lock_pool[pool_size];

// The search returns the position of addr among the first size entries, or
// on a miss a value not less than size (size itself or size rounded up to even).
using find_address_fn = std::size_t (*)(void const volatile* addr, void const volatile* const* addrs,
                                        std::size_t size) noexcept;
std::size_t find_address_generic(void const volatile* addr, void const volatile* const* addrs,
                                 std::size_t size) noexcept;
std::size_t find_address_sse2(void const volatile* addr, void const volatile* const* addrs, std::size_t size) noexcept;
std::size_t find_address_sse41(void const volatile* addr, void const volatile* const* addrs, std::size_t size) noexcept;
std::size_t find_address_dispatch(void const volatile* addr, void const volatile* const* addrs,
                                  std::size_t size) noexcept;
// What the dispatch reads of cpuid: the highest basic leaf, and leaf 1's
// feature words (0 when there is no leaf 1).
struct cpuid_features {
    unsigned max_leaf = 0;
    unsigned leaf1_ecx = 0;
    unsigned leaf1_edx = 0;
};
// The routine for a processor that reports these features; apart from
// cpuid itself the whole choice, so that every outcome can be tested on any
// processor.
find_address_fn find_address_for(cpuid_features const& features) noexcept;
// Atomic only so that racing first searches, which store the same routine,
// are not a data race; relaxed loads and stores are plain moves on x86-64.
extern std::atomic<find_address_fn> g_find_address;

extern std::atomic<bool> g_pool_cleanup_registered;
void cleanup_lock_pool() noexcept;

#if defined(KELVO_ATOMIC_TEST_SEAMS)
// The tests' build only: futex calls are counted and allocations can be made
// to fail, the two things a test cannot observe or provoke from outside;
// and the unlocked word updates of a single-threaded process can be chosen.
struct test_seams {
    std::atomic<unsigned> futex_waits{0};
    std::atomic<unsigned> futex_wakes{0};
    std::atomic<unsigned> futex_requeues{0};
    std::atomic<bool> fail_allocation{false};
    // Slot words changed as in a process of one thread, whatever the process.
    std::atomic<bool> plain_word_updates{false};
};
extern test_seams g_test_seams;
#endif

}  // namespace kelvo::atomics::detail
