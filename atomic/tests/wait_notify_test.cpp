// The header-level wait and notify on std::atomic objects, against the shared
// library as applications use it: wake-ups, the address hash, a ping-pong
// stress on addresses sharing one slot, fork and exit with other threads busy.
// The layout of a wait state lets a test see its waiters asleep.
#include <kelvo/atomic/wait.hpp>

#include "futex_probe.hpp"
#include "lock_pool_internals.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace atomics = kelvo::atomics;

TEST(Wait, NotifyOneWakesTheWaiter)
{
    std::atomic<int> value{0};
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        atomics::wait(value, 0);
        woke = true;
    });
    value = 1;
    atomics::notify_one(value);
    waiter.join();
    EXPECT_TRUE(woke.load());
}

TEST(Wait, NotifyAllWakesEveryWaiterAsleepInThePool)
{
    struct pair {
        int a, b;
    };
    constexpr int count = 5;
    std::atomic<pair> value{{0, 0}};
    ASSERT_TRUE(std::ifstream(atomics::test::syscall_file(atomics::test::this_thread_id())))
        << "/proc/<pid>/task/<tid>/syscall is needed to see the waiters asleep";

    // Registered first, this thread shares the waiters' wait state and keeps
    // it alive, so that it can watch them through it.
    void* const lock = atomics::detail::lock_pool::long_lock(atomics::detail::address_hash(&value));
    auto* const state =
        static_cast<atomics::detail::wait_state*>(atomics::detail::lock_pool::allocate_wait_state(lock, &value));
    atomics::detail::lock_pool::unlock(lock);
    ASSERT_NE(state, nullptr);
    auto const counter = reinterpret_cast<std::uintptr_t>(&state->notify_count);

    std::atomic<int> woke{0};
    std::vector<std::atomic<long>> tids(count);
    std::vector<std::thread> waiters;
    for (int i = 0; i < count; ++i)
        waiters.emplace_back([&, i] {
            tids[i] = atomics::test::this_thread_id();
            atomics::wait(value, pair{0, 0});
            ++woke;
        });
    // Polls without a limit: a waiter that never falls asleep shows up as the
    // ctest timeout.
    auto const all_asleep = [&] {
        for (auto const& tid : tids)
            if (tid == 0 || atomics::test::futex_slept_on(tid) != counter)
                return false;
        return true;
    };
    while (!all_asleep())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    value = pair{0, 1};
    atomics::notify_all(value);
    // Whoever still sleeps on the counter was missed: wake them so they can be joined.
    long const missed = ::syscall(SYS_futex, &state->notify_count, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    EXPECT_EQ(missed, 0) << "one notify_all woke " << count - missed << " of " << count
                         << " waiters asleep in the pool";
    for (auto& w : waiters)
        w.join();
    EXPECT_EQ(woke.load(), count);

    void* const again = atomics::detail::lock_pool::long_lock(atomics::detail::address_hash(&value));
    atomics::detail::lock_pool::free_wait_state(again, state);
    atomics::detail::lock_pool::unlock(again);
}

TEST(AddressHash, SpreadsAlignedObjectsOverTheSlots)
{
    // 256 objects a stride apart. A random hash reaches about 160 slots; the
    // address's own low bits would give 32 for a stride of 8 and 1 for 4096.
    alignas(64) static char base;
    for (std::uintptr_t const stride : {8, 64, 4096, 65536}) {
        SCOPED_TRACE(stride);
        std::set<std::size_t> slots;
        for (std::uintptr_t k = 0; k < 256; ++k) {
            auto const addr =
                reinterpret_cast<void const volatile*>(reinterpret_cast<std::uintptr_t>(&base) + k * stride);
            slots.insert(atomics::detail::address_hash(addr) % 256);
        }
        EXPECT_GE(slots.size(), 128u);
    }
}

// Pairs of threads hand a ball back and forth: one moves it from even to odd,
// the other from odd to even, each sleeping in wait until it is its turn. A
// lost wake-up leaves both asleep, and the test then hits its ctest timeout.
// Two pairs go straight to the pool, so that every wait sleeps; the third
// uses the full wait, whose spin catches most hand-offs.
TEST(Stress, PingPongOnAddressesSharingOneSlot)
{
#if defined(__SANITIZE_THREAD__)
    constexpr int rounds = 10000;  // every atomic access is instrumented
#else
    constexpr int rounds = 50000;
#endif
    constexpr int pairs = 3;
    struct alignas(64) ball {
        std::atomic<int> value{0};
    };
    // Pick balls whose addresses select the same slot.
    auto const arena = std::make_unique<ball[]>(4096);
    std::vector<ball*> balls;
    std::size_t const slot = atomics::detail::address_hash(&arena[0]) % 256;
    for (int i = 0; i < 4096 && balls.size() < pairs; ++i)
        if (atomics::detail::address_hash(&arena[i]) % 256 == slot)
            balls.push_back(&arena[i]);
    ASSERT_EQ(balls.size(), std::size_t(pairs));

    std::vector<std::thread> players;
    for (int p = 0; p < pairs; ++p) {
        for (int side = 0; side < 2; ++side)
            players.emplace_back([&, p, side] {
                std::atomic<int>& v = balls[p]->value;
                for (int r = 0; r < rounds; ++r) {
                    int const mine = 2 * r + side;  // the value that makes it our turn
                    for (int seen = v.load(); seen != mine; seen = v.load()) {
                        if (p == 2)
                            atomics::wait(v, seen);
                        else
                            atomics::detail::wait_in_pool(v, seen, std::memory_order_seq_cst);
                    }
                    v.store(mine + 1);
                    if (p == 0)
                        atomics::notify_all(v);
                    else
                        atomics::notify_one(v);
                }
            });
    }
    for (auto& t : players)
        t.join();
    for (auto const* b : balls)
        EXPECT_EQ(b->value.load(), 2 * rounds);
}

// What a forked child does with the pool: every slot, then a wait and a
// notify. Returns the child's exit status.
int use_the_pool_in_a_child()
{
    for (std::size_t slot = 0; slot < 256; ++slot)
        atomics::detail::lock_pool::unlock(atomics::detail::lock_pool::short_lock(slot));
    std::atomic<int> flag{0};
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtimes do not survive such a fork for a second
    // thread: tsan ends a child that starts one, and asan's allocator may be
    // left locked by a thread that is gone. So no thread, and no allocation.
    flag = 1;
    atomics::notify_all(flag);
    atomics::wait(flag, 0);
#else
    std::thread waiter([&] { atomics::wait(flag, 0); });
    flag = 1;
    atomics::notify_one(flag);
    waiter.join();
#endif
    return flag.load() == 1 ? 0 : 1;
}

// Sixteen threads keep the slots busy, some waiting and notifying, while the
// main thread forks; a child must find every slot usable, whatever the other
// threads held at the fork.
TEST(Fork, ChildOfABusyProcessUsesThePool)
{
#if defined(__SANITIZE_THREAD__)
    constexpr int children = 20;  // each fork stops the instrumented threads
#else
    constexpr int children = 100;
#endif
    std::atomic<bool> stop{false}, stop_ticks{false};
    std::atomic<int> tick{0};
    std::vector<std::thread> busy;
    for (int t = 0; t < 12; ++t)
        busy.emplace_back([&, t] {
            for (std::size_t hash = t; !stop.load(std::memory_order_relaxed); hash += 7)
                atomics::detail::lock_pool::unlock(atomics::detail::lock_pool::short_lock(hash));
        });
    for (int t = 0; t < 3; ++t)
        busy.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed))
                atomics::detail::wait_in_pool(tick, tick.load(), std::memory_order_seq_cst);
        });
    std::thread ticker([&] {
        while (!stop_ticks.load(std::memory_order_relaxed)) {
            ++tick;
            atomics::notify_all(tick);
        }
    });

    std::vector<pid_t> pids;
    for (int i = 0; i < children; ++i) {
        pid_t const pid = ::fork();
        if (pid == 0) {
            // A child that deadlocks is ended after far longer than it needs
            // (a few milliseconds) and counted below.
            ::alarm(10);
            ::_exit(use_the_pool_in_a_child());
        }
        ASSERT_GT(pid, 0) << "fork failed";
        pids.push_back(pid);
    }
    int deadlocked = 0, failed = 0;
    for (pid_t const pid : pids) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
            ++deadlocked;
        else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failed;
    }
    stop = true;
    for (auto& t : busy)
        t.join();
    stop_ticks = true;
    ticker.join();
    EXPECT_EQ(deadlocked, 0) << deadlocked << " of " << children << " children deadlocked in the pool";
    EXPECT_EQ(failed, 0) << failed << " of " << children << " children failed";
}

void exit_while_a_thread_waits()
{
    static std::atomic<int> never{0};
    static std::atomic<long> waiter{0};
    std::thread([] {  // exit ends it while it sleeps
        waiter = atomics::test::this_thread_id();
        atomics::wait(never, 0);
    })
        .detach();
    // Asleep in the kernel, however long a busy machine takes to get it there.
    while (waiter == 0 || atomics::test::futex_slept_on(waiter) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::exit(0);
}

TEST(Cleanup, ExitWithAThreadAsleepInWait)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit_while_a_thread_waits(), testing::ExitedWithCode(0), "");
}

}  // namespace
