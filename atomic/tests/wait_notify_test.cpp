// The header-level wait and notify on std::atomic objects, against the shared
// library as applications use it: wake-ups, the address hash, a ping-pong
// stress on addresses sharing one slot, and exit with a sleeper.
#include <kelvo/atomic/wait.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>
#include <vector>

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

TEST(Wait, NotifyAllWakesEveryWaiterOnAStruct)
{
    struct pair {
        int a, b;
    };
    std::atomic<pair> value{{0, 0}};
    std::atomic<int> woke{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            atomics::wait(value, pair{0, 0});
            ++woke;
        });
    value = pair{0, 1};
    atomics::notify_all(value);
    for (auto& w : waiters)
        w.join();
    EXPECT_EQ(woke.load(), 3);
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
            auto const addr = reinterpret_cast<const volatile void*>(reinterpret_cast<std::uintptr_t>(&base) + k * stride);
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

void exit_while_a_thread_waits()
{
    static std::atomic<int> never{0};
    static std::atomic<bool> started{false};
    std::thread([] {  // exit ends it while it sleeps
        started = true;
        atomics::wait(never, 0);
    }).detach();
    while (!started.load())
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // most likely asleep by now
    std::exit(0);
}

TEST(Cleanup, ExitWithAThreadAsleepInWait)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit_while_a_thread_waits(), testing::ExitedWithCode(0), "");
}

}  // namespace
