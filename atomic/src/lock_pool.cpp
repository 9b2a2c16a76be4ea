// The process-wide lock pool: 256 futex-based slot locks, the wait states of
// each slot and the notification that hands sleepers over to the slot lock.
// Nothing here allocates except a first wait on an address, and nothing fails.
#include "kelvo/atomic/detail/lock_pool.hpp"
#include "lock_pool_internals.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include <cpuid.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/single_threaded.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kelvo::atomics::detail {

lock_slot g_lock_pool[pool_size];
std::atomic<find_address_fn> g_find_address{&find_address_dispatch};
std::atomic<bool> g_pool_cleanup_registered{false};
#if defined(KELVO_ATOMIC_TEST_SEAMS)
test_seams g_test_seams;
#endif

namespace {

#if defined(KELVO_ATOMIC_TEST_SEAMS)
#define KELVO_ATOMIC_SEAM(statement) statement
#else
#define KELVO_ATOMIC_SEAM(statement)
#endif

// The futex word of an atomic: std::atomic<std::uint32_t> is the bare word.
std::uint32_t* word_of(std::atomic<std::uint32_t>& a) noexcept
{
    return reinterpret_cast<std::uint32_t*>(&a);
}

// Returns 0, or the error of the call (EAGAIN when the word had changed,
// EINTR). The caller's errno is left as it was: waiting reports nothing.
int futex_wait(std::uint32_t* word, std::uint32_t expected) noexcept
{
    KELVO_ATOMIC_SEAM(g_test_seams.futex_waits.fetch_add(1));
    int const saved = errno;
    int const error = syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0) == 0 ? 0 : errno;
    errno = saved;
    return error;
}

// Returns the number of threads woken.
long futex_wake_one(std::uint32_t* word) noexcept
{
    KELVO_ATOMIC_SEAM(g_test_seams.futex_wakes.fetch_add(1));
    return syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Moves up to count sleepers from one word to the other, waking none.
void futex_requeue(std::uint32_t* from, std::uint32_t* to, int count) noexcept
{
    KELVO_ATOMIC_SEAM(g_test_seams.futex_requeues.fetch_add(1));
    // The kernel takes the number to move in the place of the time-out.
    syscall(SYS_futex, from, FUTEX_REQUEUE_PRIVATE, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(count)), to,
            0);
}

void* allocate_aligned(std::size_t bytes) noexcept
{
    KELVO_ATOMIC_SEAM(if (g_test_seams.fail_allocation.load()) return nullptr);
    void* block = nullptr;
    return posix_memalign(&block, 16, bytes) == 0 ? block : nullptr;
}

wait_state* create_wait_state(std::size_t index) noexcept
{
    KELVO_ATOMIC_SEAM(if (g_test_seams.fail_allocation.load()) return nullptr);
    return new (std::nothrow) wait_state{0, index, 0, 0};
}

// Ten spins with a pause before sleeping: a lock-based atomic operation holds
// its slot for a few loads, and a futex round trip costs more than that.
constexpr int spin_attempts = 10;

// The first spin attempt inline, the rest and the blocking phase out of line:
// an uncontended lock is a read of the word and one instruction that sets bit 0.
[[gnu::noinline]] lock_slot* acquire_contended(lock_slot& slot) noexcept
{
    auto& word = slot.state;
    for (int attempt = 1; attempt < spin_attempts; ++attempt) {
        __builtin_ia32_pause();
        std::uint32_t seen = word.load(std::memory_order_relaxed);
        if (!(seen & locked_bit) &&
            word.compare_exchange_strong(seen, seen | locked_bit, std::memory_order_acquire, std::memory_order_relaxed))
            return &slot;
    }
    __builtin_ia32_pause();
    std::uint32_t seen = word.load(std::memory_order_relaxed);
    for (;;) {
        if (!(seen & locked_bit)) {
            // The contended bit stays: a sleeper may remain, and our unlock must wake it.
            if (word.compare_exchange_strong(seen, seen | locked_bit, std::memory_order_acquire,
                                             std::memory_order_relaxed))
                return &slot;
        } else {
            std::uint32_t const contended = seen | contended_bit;
            if (word.compare_exchange_strong(seen, contended, std::memory_order_relaxed)) {
                // Returns at once if an unlock changed the word after our exchange.
                futex_wait(word_of(word), contended);
                seen = word.load(std::memory_order_relaxed);
            }
        }
    }
}

// Until a second thread starts, nothing but this thread and its signal
// handlers can change a slot word: the pool is private to the process. So
// the lock prefix, which costs more than the rest of a lock and an unlock
// together, is left out then, as glibc does for its own mutexes. glibc
// clears the flag before it creates a thread and never sets it again.
inline bool only_thread() noexcept
{
#if defined(KELVO_ATOMIC_TEST_SEAMS)
    if (g_test_seams.plain_word_updates.load(std::memory_order_relaxed))
        return true;
#endif
    return __libc_single_threaded;
}

// Sets bit 0 with one instruction, atomic against a signal handler though
// not against other threads. A handler that runs between the caller's read
// and this leaves the slot as it found it, unlocked, but with its unlock
// counted, which a plain store of the value read would undo.
inline void set_locked_bit_alone(std::atomic<std::uint32_t>& word) noexcept
{
    __asm__ __volatile__("orl %1, %0" : "+m"(*word_of(word)) : "i"(locked_bit) : "memory");
}

inline lock_slot* acquire(lock_slot& slot) noexcept
{
    auto& word = slot.state;
    std::uint32_t seen = word.load(std::memory_order_relaxed);
    if (seen & locked_bit)
        return acquire_contended(slot);
    if (only_thread())
        set_locked_bit_alone(word);
    else if (!word.compare_exchange_strong(seen, seen | locked_bit, std::memory_order_acquire,
                                           std::memory_order_relaxed))
        return acquire_contended(slot);
    return &slot;
}

// Adding 4 changes the word at every unlock, so a sleeper that read it before
// this unlock never sleeps through it. Only the holder clears bit 0, so for a
// held slot clearing it and adding 4 is adding 3.
constexpr std::uint32_t held_unlock_step = unlock_step - locked_bit;

// After an unlock that found the contended bit set, out of line so that the
// common unlock needs no stack frame: wake one sleeper, or, when nobody
// slept, clear the bit, unless another thread changed the word meanwhile (it
// may have set the bit again for a sleep of its own).
[[gnu::noinline]] void wake_after_unlock(lock_slot& slot, std::uint32_t unlocked) noexcept
{
    if (futex_wake_one(word_of(slot.state)) == 0)
        slot.state.compare_exchange_strong(unlocked, unlocked & ~contended_bit, std::memory_order_relaxed);
}

// The unlock of a slot not held, a caller's mistake: clearing bit 0 rather
// than adding 3 leaves the slot unlocked instead of locked for good.
[[gnu::noinline]] void release_not_held(lock_slot& slot, std::uint32_t old) noexcept
{
    std::uint32_t next;
    do {
        next = (old & ~locked_bit) + unlock_step;
    } while (!slot.state.compare_exchange_weak(old, next, std::memory_order_release, std::memory_order_relaxed));
    if (old & contended_bit)
        wake_after_unlock(slot, next);
}

inline void release(lock_slot& slot) noexcept
{
    auto& word = slot.state;
    std::uint32_t const seen = word.load(std::memory_order_relaxed);
    if (!(seen & locked_bit))
        return release_not_held(slot, seen);
    if (!(seen & contended_bit) && only_thread()) {
        // Nobody asleep, and no signal handler can change the word before
        // this store without taking the slot, which would never return.
        word.store(seen + held_unlock_step, std::memory_order_release);
        return;
    }
    // Another thread may set the contended bit at any moment: what the
    // addition finds decides.
    std::uint32_t const old = word.fetch_add(held_unlock_step, std::memory_order_release);
    if (old & contended_bit)
        wake_after_unlock(slot, old + held_unlock_step);
}

// Slot selection takes the low 8 bits of the caller's hash.
inline void* lock_hash(std::size_t hash) noexcept
{
    return acquire(g_lock_pool[hash % pool_size]);
}

lock_slot& slot_of(void* lock) noexcept
{
    return *static_cast<lock_slot*>(lock);
}

// The position of addr in the slot's list, or the list's size when absent.
std::size_t position_of(wait_state_list& list, void const volatile* addr) noexcept
{
    std::size_t const size = list.head.size;
    std::size_t const i = g_find_address.load(std::memory_order_relaxed)(addr, list.addresses(), size);
    return i < size ? i : size;
}

// After teardown nothing is kept for reuse: delete the free wait states and
// the list once no address is in use.
void release_unused(lock_slot& slot) noexcept
{
    wait_state_list* const list = slot.list;
    if (!list)
        return;
    wait_state** const states = list->wait_states();
    for (std::size_t i = list->head.size; i < list->head.capacity && states[i]; ++i) {
        delete states[i];
        states[i] = nullptr;
    }
    if (list->head.size == 0) {
        std::free(list);
        slot.list = nullptr;
    }
}

// fork copies the slot words as they are, but only the forking thread: a slot
// that another thread held would stay locked in the child for good. So every
// slot is taken before the fork, in table order as any two forking threads
// agree on, and given back on both sides; the child's only thread holds none,
// and nobody can be asleep on a word in it, so its slots start afresh. The
// wait-state lists are whole, since nobody was changing them. Registered from
// this library, the handlers go when it is unloaded.
void lock_all_slots() noexcept
{
    for (lock_slot& slot : g_lock_pool)
        acquire(slot);
}

void unlock_all_slots() noexcept
{
    for (lock_slot& slot : g_lock_pool)
        release(slot);
}

void reset_all_slots() noexcept
{
    for (lock_slot& slot : g_lock_pool)
        slot.state.store(0, std::memory_order_relaxed);
}

[[gnu::constructor]] void make_pool_fork_safe() noexcept
{
    pthread_atfork(&lock_all_slots, &unlock_all_slots, &reset_all_slots);
}

template <bool all>
void notify(void* lock, void const volatile* addr) noexcept
{
    lock_slot& slot = slot_of(lock);
    wait_state_list* const list = slot.list;
    if (!list)
        return;
    std::size_t const i = position_of(*list, addr);
    if (i == list->head.size)
        return;
    wait_state* const state = list->wait_states()[i];
    if (!state)
        return;
    std::uint32_t const waiters = state->waiter_count;
    // Always counted: a waiter between reading the counter and its futex call
    // then finds the word changed and does not sleep.
    ++state->notify_count;
    if (waiters == 0)
        return;
    // Moved, not woken: a woken thread would at once block on the slot lock
    // that we still hold. Our unlock wakes the first of them, and each one's
    // unlock the next, because the contended bit stays set while wakes succeed.
    futex_requeue(&state->notify_count, word_of(slot.state), all ? 2147483647 : 1);
    slot.state.fetch_or(contended_bit, std::memory_order_relaxed);
}

}  // namespace

// The search routines need SSE2 or SSE4.1; which one a processor gets is
// decided here, once, on the first search:
//   find_address_sse41  64-bit lane compares (pcmpeqq): one compare per 2 entries;
//   find_address_sse2   32-bit compares plus a shuffle and an and per 2 entries,
//                       for processors without SSE4.1;
//   find_address_generic one compare per entry; for a processor that reports
//                       neither (or no cpuid leaf 1), and for lists under 12.
// The routine is then called through a pointer, which costs one indirect call.
find_address_fn find_address_for(cpuid_features const& features) noexcept
{
    if (features.max_leaf < 1)
        return &find_address_generic;
    if (features.leaf1_ecx & bit_SSE4_1)
        return &find_address_sse41;
    if (features.leaf1_edx & bit_SSE2)
        return &find_address_sse2;
    return &find_address_generic;
}

std::size_t find_address_dispatch(void const volatile* addr, void const volatile* const* addrs,
                                  std::size_t size) noexcept
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid(0, eax, ebx, ecx, edx);
    cpuid_features features{eax, 0, 0};
    if (features.max_leaf >= 1) {
        __cpuid(1, eax, ebx, ecx, edx);
        features.leaf1_ecx = ecx;
        features.leaf1_edx = edx;
    }
    find_address_fn const chosen = find_address_for(features);
    g_find_address.store(chosen, std::memory_order_relaxed);
    return chosen(addr, addrs, size);
}

std::size_t find_address_generic(void const volatile* addr, void const volatile* const* addrs,
                                 std::size_t size) noexcept
{
    std::size_t i = 0;
    while (i < size && addrs[i] != addr)
        ++i;
    return i;
}

wait_state_list* wait_state_list::allocate_buffer(std::size_t capacity, wait_state_list* old) noexcept
{
    if (!g_pool_cleanup_registered.load(std::memory_order_relaxed) &&
        !g_pool_cleanup_registered.exchange(true, std::memory_order_acq_rel)) {
        // Registered from this library, atexit ties the handler to it: it runs
        // at process exit or when the library is unloaded, whichever is first.
        std::atexit(&cleanup_lock_pool);
    }
    std::size_t const bytes = 16 * (capacity + 1);
    auto* const list = static_cast<wait_state_list*>(allocate_aligned(bytes));
    if (!list)
        return nullptr;
    if (!old) {
        std::memset(static_cast<void*>(list), 0, bytes);
        list->head.capacity = capacity;
        return list;
    }
    // Wait states move by pointer: threads asleep on them are not disturbed.
    std::size_t const size = old->head.size;
    std::size_t const old_capacity = old->head.capacity;
    list->head.size = size;
    list->head.capacity = capacity;
    void const volatile** const addrs = list->addresses();
    wait_state** const states = list->wait_states();
    for (std::size_t i = 0; i < capacity; ++i) {
        addrs[i] = i < size ? old->addresses()[i] : nullptr;
        states[i] = i < old_capacity ? old->wait_states()[i] : nullptr;
    }
    return list;
}

void cleanup_lock_pool() noexcept
{
    for (lock_slot& slot : g_lock_pool) {
        acquire(slot);
        slot.teardown = true;
        release_unused(slot);
        release(slot);
    }
}

namespace lock_pool {

void* short_lock(std::size_t hash) noexcept
{
    return lock_hash(hash);
}

void* long_lock(std::size_t hash) noexcept
{
    return lock_hash(hash);
}

void unlock(void* lock) noexcept
{
    release(slot_of(lock));
}

void thread_fence() noexcept
{
    // A locked read-modify-write orders all earlier loads and stores before
    // all later ones, and costs less than mfence.
    unsigned char dummy = 0;
    __asm__ __volatile__("lock; notb %0" : "+m"(dummy) : : "memory");
}

void signal_fence() noexcept
{
    __asm__ __volatile__("" : : : "memory");
}

void* allocate_wait_state(void* lock, void const volatile* addr) noexcept
{
    lock_slot& slot = slot_of(lock);
    wait_state_list* list = slot.list;
    if (list) {
        std::size_t const i = position_of(*list, addr);
        if (i < list->head.size) {
            if (wait_state* const shared = list->wait_states()[i]) {
                ++shared->ref_count;
                return shared;
            }
        }
    } else {
        list = wait_state_list::allocate_buffer(2, nullptr);
        if (!list)
            return nullptr;
        slot.list = list;
    }
    if (list->head.size == list->head.capacity) {
        wait_state_list* const grown = wait_state_list::allocate_buffer(2 * list->head.capacity, list);
        if (!grown)
            return nullptr;
        std::free(list);
        slot.list = list = grown;
    }
    std::size_t const pos = list->head.size;
    wait_state*& entry = list->wait_states()[pos];
    if (!entry) {
        entry = create_wait_state(pos);
        if (!entry)
            return nullptr;
    }
    list->addresses()[pos] = addr;
    list->head.size = pos + 1;
    ++entry->ref_count;
    return entry;
}

void free_wait_state(void* lock, void* state) noexcept
{
    if (!state)
        return;
    auto* const released = static_cast<wait_state*>(state);
    if (--released->ref_count != 0)
        return;
    lock_slot& slot = slot_of(lock);
    wait_state_list& list = *slot.list;
    void const volatile** const addrs = list.addresses();
    wait_state** const states = list.wait_states();
    // Keep the addresses in use contiguous: the last one fills the hole, and
    // the released state goes to the end, free for the next registration.
    std::size_t const last = list.head.size - 1;
    std::size_t const i = released->index;
    if (i != last) {
        wait_state* const moved = states[last];
        addrs[i] = addrs[last];
        states[i] = moved;
        moved->index = i;
        states[last] = released;
        released->index = last;
    }
    addrs[last] = nullptr;
    list.head.size = last;
    if (slot.teardown)
        release_unused(slot);
}

void wait(void* lock, void* state) noexcept
{
    lock_slot& slot = slot_of(lock);
    if (!state) {
        // No memory for a wait state: the caller's loop becomes polling.
        release(slot);
        int const saved = errno;  // an interrupted sleep is no error either
        timespec const pause{0, 1000};
        nanosleep(&pause, nullptr);
        errno = saved;
        acquire(slot);
        return;
    }
    auto* const ws = static_cast<wait_state*>(state);
    ++ws->waiter_count;
    std::uint32_t const seen = ws->notify_count;
    release(slot);
    // A signal handler interrupts the sleep; a notification in the meantime
    // changed the counter, so the next call returns at once.
    while (futex_wait(&ws->notify_count, seen) == EINTR) {
    }
    acquire(slot);
    --ws->waiter_count;
}

void notify_one(void* lock, void const volatile* addr) noexcept
{
    notify<false>(lock, addr);
}

void notify_all(void* lock, void const volatile* addr) noexcept
{
    notify<true>(lock, addr);
}

}  // namespace lock_pool
}  // namespace kelvo::atomics::detail
