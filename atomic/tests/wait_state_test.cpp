// Wait states and notification, tested on the seamed build of the library's
// sources: registration, list growth and shuffling, the futex calls that
// notification makes, signals, memory exhaustion and the exit clean-up.
#include "pool_probe.hpp"

#include <kelvo/atomic/wait.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace kelvo::atomics::test;

void const volatile* fake_address(std::uintptr_t k)
{
    return reinterpret_cast<void const volatile*>(0x10000 + 64 * k);
}

detail::wait_state* as_state(void* p)
{
    return static_cast<detail::wait_state*>(p);
}

// A thread that follows the waiter's calling order on addr in slot until go
// is set, calling on_wake (holding the lock) after every return from wait.
class sleeper {
public:
    sleeper(
        std::size_t slot, void const volatile* addr, std::atomic<bool> const& go, std::function<void()> on_wake = [] {})
        : thread_([=, &go] {
              void* const lock = pool::long_lock(slot);
              void* const state = pool::allocate_wait_state(lock, addr);
              state_ = state;
              while (!go.load()) {
                  pool::wait(lock, state);
                  on_wake();
              }
              pool::free_wait_state(lock, state);
              pool::unlock(lock);
          })
    {}
    ~sleeper() { thread_.join(); }

    std::atomic<void*> state_{nullptr};  // before thread_, which writes it
    std::thread thread_;
};

unsigned waiters_on(std::size_t slot, std::size_t position)
{
    return under_lock(slot, [&](detail::lock_slot& s) {
        detail::wait_state* const st = s.list ? s.list->wait_states()[position] : nullptr;
        return st ? st->waiter_count : 0u;
    });
}

void notify_all(std::size_t slot, void const volatile* addr)
{
    held_slot held(slot);
    pool::notify_all(held.lock, addr);
}

TEST(WaitState, WaitersOnOneAddressShareOneState)
{
    held_slot held(60);
    void* const first = pool::allocate_wait_state(held.lock, fake_address(1));
    void* const second = pool::allocate_wait_state(held.lock, fake_address(1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(as_state(first)->ref_count, 2u);
    EXPECT_EQ(held.list().head.size, 1u);
    pool::free_wait_state(held.lock, first);
    EXPECT_EQ(held.list().head.size, 1u);  // still held once
    pool::free_wait_state(held.lock, second);
    EXPECT_EQ(held.list().head.size, 0u);
    EXPECT_EQ(held.list().addresses()[0], nullptr);
    // Kept free and handed to the next registration, whatever its address.
    void* const reused = pool::allocate_wait_state(held.lock, fake_address(2));
    EXPECT_EQ(reused, first);
    EXPECT_EQ(as_state(reused)->ref_count, 1u);
    pool::free_wait_state(held.lock, reused);
}

TEST(WaitState, ThirdAddressDoublesTheListKeepingStatesAndSleepers)
{
    std::size_t const slot = fresh_slot(100);
    ASSERT_LT(slot, detail::pool_size);
    std::atomic<bool> go{false};
    void* second = nullptr;
    {
        held_slot held(slot);
        second = pool::allocate_wait_state(held.lock, fake_address(2));
        EXPECT_EQ(held.list().head.capacity, 2u);
    }
    unsigned const waits_before = seams().futex_waits.load();
    {
        sleeper s(slot, fake_address(1), go);
        wait_until([&] { return s.state_.load() && seams().futex_waits.load() > waits_before; });
        void* const first = s.state_.load();
        {
            held_slot held(slot);
            detail::wait_state_list const* const old_list = &held.list();
            void* const third = pool::allocate_wait_state(held.lock, fake_address(3));
            auto& list = held.list();
            EXPECT_NE(&list, old_list);
            EXPECT_EQ(list.head.capacity, 4u);
            EXPECT_EQ(list.head.size, 3u);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(list.addresses()) % 16, 0u);
            void* const* const states = reinterpret_cast<void* const*>(list.wait_states());
            EXPECT_EQ(states[1], first);
            EXPECT_EQ(states[0], second);
            EXPECT_EQ(as_state(first)->index, 1u);
            EXPECT_EQ(as_state(first)->waiter_count, 1u);
            EXPECT_EQ(states[2], third);
            EXPECT_EQ(list.addresses()[3], nullptr);
            EXPECT_EQ(states[3], nullptr);
            pool::free_wait_state(held.lock, third);
        }
        // The sleeper is still found through the new list.
        go = true;
        notify_all(slot, fake_address(1));
    }
    held_slot held(slot);
    pool::free_wait_state(held.lock, second);
    EXPECT_EQ(held.list().head.size, 0u);
}

TEST(WaitState, ReleasingTheFirstOfThreeMovesTheLastIntoItsPlace)
{
    held_slot held(62);
    void* const a = pool::allocate_wait_state(held.lock, fake_address(1));
    void* const b = pool::allocate_wait_state(held.lock, fake_address(2));
    void* const c = pool::allocate_wait_state(held.lock, fake_address(3));
    pool::free_wait_state(held.lock, a);
    auto& list = held.list();
    void* const* const states = reinterpret_cast<void* const*>(list.wait_states());
    EXPECT_EQ(list.head.size, 2u);
    EXPECT_EQ(list.addresses()[0], fake_address(3));
    EXPECT_EQ(list.addresses()[1], fake_address(2));
    EXPECT_EQ(list.addresses()[2], nullptr);
    EXPECT_EQ(states[0], c);
    EXPECT_EQ(as_state(c)->index, 0u);
    EXPECT_EQ(states[1], b);
    EXPECT_EQ(states[2], a);
    EXPECT_EQ(as_state(a)->index, 2u);
    EXPECT_EQ(as_state(a)->ref_count, 0u);
    EXPECT_EQ(pool::allocate_wait_state(held.lock, fake_address(4)), a);
    for (void* s : {a, b, c})
        pool::free_wait_state(held.lock, s);
    EXPECT_EQ(list.head.size, 0u);
}

TEST(Notify, WithoutSleeperMakesNoFutexCall)
{
    for (bool all : {false, true}) {
        SCOPED_TRACE(all ? "notify_all" : "notify_one");
        auto const notify = all ? &pool::notify_all : &pool::notify_one;
        held_slot held(63);
        void* const registered = pool::allocate_wait_state(held.lock, fake_address(1));
        std::uint32_t const count = as_state(registered)->notify_count;
        unsigned const requeues = seams().futex_requeues.load();
        unsigned const wakes = seams().futex_wakes.load();
        std::uint32_t const word = held.slot().state.load();

        notify(held.lock, fake_address(9));  // not in the list: nothing changes
        EXPECT_EQ(as_state(registered)->notify_count, count);
        notify(held.lock, fake_address(1));  // registered but not waiting: counted only
        EXPECT_EQ(as_state(registered)->notify_count, count + 1);

        EXPECT_EQ(seams().futex_requeues.load(), requeues);
        EXPECT_EQ(seams().futex_wakes.load(), wakes);
        EXPECT_EQ(held.slot().state.load(), word);  // contended bit not set
        pool::free_wait_state(held.lock, registered);
    }
    held_slot empty(64);  // a slot that never had a list
    pool::notify_one(empty.lock, fake_address(1));
    EXPECT_EQ(empty.slot().list, nullptr);
}

TEST(Notify, AllWakesFiveSleepersEachHoldingTheLock)
{
    constexpr std::size_t slot = 65;
    constexpr unsigned count = 5;
    std::atomic<bool> go{false};
    std::atomic<int> inside{0}, woken{0}, not_held{0}, overlapped{0};
    auto const on_wake = [&] {
        if (inside.fetch_add(1) != 0)
            ++overlapped;
        if (!(detail::g_lock_pool[slot].state.load() & detail::locked_bit))
            ++not_held;
        std::this_thread::yield();  // give another woken thread a chance to overlap
        inside.fetch_sub(1);
        ++woken;
    };
    unsigned const waits_before = seams().futex_waits.load();
    unsigned requeues_before = 0;
    {
        std::vector<std::unique_ptr<sleeper>> sleepers;
        for (unsigned i = 0; i < count; ++i)
            sleepers.push_back(std::make_unique<sleeper>(slot, fake_address(1), go, on_wake));
        wait_until([&] { return waiters_on(slot, 0) == count && seams().futex_waits.load() >= waits_before + count; });
        go = true;
        requeues_before = seams().futex_requeues.load();
        notify_all(slot, fake_address(1));
    }
    EXPECT_EQ(woken.load(), int(count));
    EXPECT_EQ(seams().futex_requeues.load() - requeues_before, 1u);  // one requeue moves all five
    EXPECT_EQ(not_held.load(), 0);
    EXPECT_EQ(overlapped.load(), 0);
}

TEST(Wait, SignalInterruptionGoesBackToSleep)
{
    constexpr std::size_t slot = 66;
    static std::atomic<int> handled{0};
    struct sigaction action = {};
    action.sa_handler = [](int) { ++handled; };
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the futex call fails with EINTR
    struct sigaction previous = {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    std::atomic<bool> returned{false};
    std::atomic<int> errno_after{-1};
    unsigned const waits_before = seams().futex_waits.load();
    std::thread waiter([&] {
        void* const lock = pool::long_lock(slot);
        void* const st = pool::allocate_wait_state(lock, fake_address(1));
        errno = 0;
        pool::wait(lock, st);  // one call: it must not return before the notification
        errno_after = errno;   // the EINTR is not passed on
        returned = true;
        pool::free_wait_state(lock, st);
        pool::unlock(lock);
    });
    wait_until([&] { return seams().futex_waits.load() > waits_before; });
    // Each signal that lands inside the futex call makes the thread call it again.
    wait_until([&] {
        pthread_kill(waiter.native_handle(), SIGUSR1);
        return seams().futex_waits.load() >= waits_before + 2;
    });
    EXPECT_GE(handled.load(), 1);
    EXPECT_FALSE(returned.load());
    notify_all(slot, fake_address(1));
    waiter.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(errno_after.load(), 0);
    sigaction(SIGUSR1, &previous, nullptr);
}

// Makes every allocation of the pool fail while it lives.
struct out_of_memory {
    out_of_memory() { seams().fail_allocation = true; }
    ~out_of_memory() { seams().fail_allocation = false; }
};

TEST(OutOfMemory, RegistrationFailsWithoutChangingTheSlot)
{
    {
        SCOPED_TRACE("no list yet");
        held_slot held(70);
        out_of_memory oom;
        EXPECT_EQ(pool::allocate_wait_state(held.lock, fake_address(1)), nullptr);
        EXPECT_EQ(held.slot().list, nullptr);
    }
    {
        SCOPED_TRACE("full list cannot grow");
        held_slot held(71);
        void* const a = pool::allocate_wait_state(held.lock, fake_address(1));
        void* const b = pool::allocate_wait_state(held.lock, fake_address(2));
        detail::wait_state_list* const list = held.slot().list;
        {
            out_of_memory oom;
            EXPECT_EQ(pool::allocate_wait_state(held.lock, fake_address(3)), nullptr);
            EXPECT_EQ(held.slot().list, list);
            EXPECT_EQ(list->head.size, 2u);
            EXPECT_EQ(list->head.capacity, 2u);
            // An address already waited on needs no memory.
            EXPECT_EQ(pool::allocate_wait_state(held.lock, fake_address(1)), a);
            pool::free_wait_state(held.lock, a);
        }
        pool::free_wait_state(held.lock, a);
        pool::free_wait_state(held.lock, b);
    }
    {
        SCOPED_TRACE("no kept wait state to reuse");
        held_slot held(72);
        void* const a = pool::allocate_wait_state(held.lock, fake_address(1));
        {
            out_of_memory oom;
            EXPECT_EQ(pool::allocate_wait_state(held.lock, fake_address(2)), nullptr);
            EXPECT_EQ(held.list().head.size, 1u);
            EXPECT_EQ(held.list().addresses()[1], nullptr);
            EXPECT_EQ(held.list().wait_states()[1], nullptr);
        }
        pool::free_wait_state(held.lock, a);
    }
}

TEST(OutOfMemory, WaitPollsUntilTheValueChanges)
{
    constexpr std::size_t slot = 73;
    std::atomic<int> value{0};
    std::atomic<int> polls{0};
    out_of_memory oom;
    std::thread waiter([&] {
        void* const lock = pool::long_lock(slot);
        void* const state = pool::allocate_wait_state(lock, &value);
        EXPECT_EQ(state, nullptr);
        while (value.load() == 0) {
            pool::wait(lock, state);
            ++polls;
        }
        pool::free_wait_state(lock, state);
        pool::unlock(lock);
    });
    // Returns without any notification: it slept briefly and looks again.
    wait_until([&] { return polls.load() >= 3; });
    value = 1;
    waiter.join();
    EXPECT_EQ(under_lock(slot, [](detail::lock_slot& s) { return s.list; }), nullptr);
}

TEST(OutOfMemory, HeaderWaitStillSeesTheChange)
{
    std::atomic<int> value{0};
    out_of_memory oom;
    std::thread waiter([&] { kelvo::atomics::wait(value, 0); });
    value = 1;
    kelvo::atomics::notify_one(value);
    waiter.join();
    EXPECT_EQ(value.load(), 1);
}

// --- the header-level wait's comparison

template <class T>
std::uint32_t slot_word(std::atomic<T> const& obj)
{
    return detail::g_lock_pool[kelvo::atomics::detail::address_hash(&obj) % 256].state.load();
}

TEST(HeaderWait, ReturnsWithoutLockingWhenTheBytesDiffer)
{
    std::atomic<int> i{1};
    std::atomic<double> d{-0.0};
    std::uint32_t const i_word = slot_word(i), d_word = slot_word(d);
    kelvo::atomics::wait(i, 0);
    kelvo::atomics::wait(d, 0.0, std::memory_order_acquire);  // -0.0 == 0.0, but not bytewise
    // Any lock and unlock of the slot would have added 4 to its word.
    EXPECT_EQ(slot_word(i), i_word);
    EXPECT_EQ(slot_word(d), d_word);
}

TEST(HeaderWait, SleepsOnEqualBytesEvenWhereOperatorEqualsDiffers)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    std::atomic<double> d{nan};
    unsigned const waits_before = seams().futex_waits.load();
    std::thread waiter([&] { kelvo::atomics::wait(d, nan); });  // NaN != NaN, yet the same bytes
    wait_until([&] { return seams().futex_waits.load() > waits_before; });
    d = 1.0;
    kelvo::atomics::notify_one(d);
    waiter.join();
    EXPECT_EQ(d.load(), 1.0);
}

// --- clean-up at exit, in a child process

struct exit_scene {
    void* held = nullptr;         // slot 80: held through the exit
    std::atomic<bool> go{false};  // slot 82: a thread asleep through the exit
    void* sleeping = nullptr;     // never joined: exit ends it
};
exit_scene* g_scene = nullptr;

// Registered before the pool's handler, so it runs after the clean-up.
void check_after_cleanup()
{
    for (auto const& s : detail::g_lock_pool)
        if (!s.teardown)
            _exit(2);
    if (under_lock(81, [](detail::lock_slot& s) { return s.list; }))
        _exit(3);  // a list with no address in use is released
    void* const lock = pool::long_lock(80);
    auto* const list = detail::g_lock_pool[80].list;
    if (!list || list->head.size != 1 || list->wait_states()[0] != g_scene->held || list->wait_states()[1])
        _exit(4);  // the held state survives, the free one is deleted
    pool::free_wait_state(lock, g_scene->held);
    if (detail::g_lock_pool[80].list)
        _exit(5);  // the last release takes the list with it
    pool::unlock(lock);
    if (under_lock(82, [](detail::lock_slot& s) { return s.list ? s.list->head.size : 0; }) != 1)
        _exit(6);  // the sleeper's state is untouched
}

void exit_with_states_held()
{
    std::atexit(&check_after_cleanup);
    g_scene = new exit_scene;
    {
        held_slot held(80);
        g_scene->held = pool::allocate_wait_state(held.lock, fake_address(1));
        pool::free_wait_state(held.lock, pool::allocate_wait_state(held.lock, fake_address(2)));
    }
    {
        held_slot held(81);
        pool::free_wait_state(held.lock, pool::allocate_wait_state(held.lock, fake_address(1)));
    }
    unsigned const waits_before = seams().futex_waits.load();
    auto* const s = new sleeper(82, fake_address(1), g_scene->go);
    g_scene->sleeping = s;
    wait_until([&] { return s->state_.load() && seams().futex_waits.load() > waits_before; });
    std::exit(0);
}

TEST(Cleanup, AtExitKeepsHeldStatesAndReleasesTheRest)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: the pool not yet used
    EXPECT_EXIT(exit_with_states_held(), testing::ExitedWithCode(0), "");
}

}  // namespace
