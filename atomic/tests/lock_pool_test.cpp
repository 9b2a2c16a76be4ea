// The slot locks of the pool and the address search, tested on the seamed
// build of the library's own sources.
#include "futex_probe.hpp"
#include "pool_probe.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <cpuid.h>

namespace {

using namespace kelvo::atomics::test;

TEST(LockPool, HashSelectsSlotByLowEightBits)
{
    struct {
        std::size_t hash;
        std::size_t slot;
    } const cases[] = {
        {5, 5}, {261, 5}, {517, 5}, {256, 0}, {0, 0}, {255, 255}, {~std::size_t(0), 255},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.hash);
        void* const lock = pool::short_lock(c.hash);
        pool::unlock(lock);
        EXPECT_EQ(lock, &detail::g_lock_pool[c.slot]);
        void* const long_held = pool::long_lock(c.hash);
        pool::unlock(long_held);
        EXPECT_EQ(long_held, lock);
    }
}

TEST(LockPool, SlotsOwnWholeCacheLines)
{
    EXPECT_EQ(sizeof detail::g_lock_pool, 16384u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&detail::g_lock_pool[0]) % 64, 0u);
}

// The slot words are changed with locked instructions once the process has
// a second thread, and with plain ones before; both must count alike.
class LockPoolWord : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // A thread that has run leaves the process marked as threaded for good.
        std::thread([] {}).join();
        seams().plain_word_updates = GetParam();
    }
    void TearDown() override { seams().plain_word_updates = false; }
};

INSTANTIATE_TEST_SUITE_P(UpdateStyle, LockPoolWord, testing::Values(false, true),
                         [](testing::TestParamInfo<bool> const& info) { return info.param ? "plain" : "locked"; });

TEST_P(LockPoolWord, EveryUnlockAddsFourToTheStateWord)
{
    struct {
        std::uint32_t start;
        unsigned pairs;
        std::uint32_t want;
    } const cases[] = {
        {0, 1, 4},
        {0, 1000, 4000},
        {0xfffffffcu, 1, 0},  // the counter wraps around
        {0xfffffff8u, 3, 4},
    };
    constexpr std::size_t slot = 200;
    auto& word = detail::g_lock_pool[slot].state;
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.start << " + " << std::dec << c.pairs << " pairs");
        word.store(c.start);
        for (unsigned i = 0; i < c.pairs; ++i) {
            void* const lock = pool::short_lock(slot);
            ASSERT_EQ(word.load() & detail::locked_bit, detail::locked_bit);
            pool::unlock(lock);
        }
        EXPECT_EQ(word.load(), c.want);
    }
}

TEST_P(LockPoolWord, UnlockOfASlotNotHeldLeavesItUsable)
{
    constexpr std::size_t slot = 201;
    auto& word = detail::g_lock_pool[slot].state;
    word.store(0);
    pool::unlock(&detail::g_lock_pool[slot]);  // a caller's mistake: counted, nothing else
    EXPECT_EQ(word.load(), 4u);
    pool::unlock(pool::short_lock(slot));  // would block for good had bit 0 been set
    EXPECT_EQ(word.load(), 8u);
}

// A contended bit left by an earlier sleeper is kept by the lock and makes
// the unlock call wake; finding nobody, the unlock clears it.
TEST_P(LockPoolWord, UnlockWithNobodyAsleepClearsTheContendedBit)
{
    constexpr std::size_t slot = 202;
    auto& word = detail::g_lock_pool[slot].state;
    word.store(detail::contended_bit);
    unsigned const wakes_before = seams().futex_wakes.load();
    void* const lock = pool::short_lock(slot);
    EXPECT_EQ(word.load(), detail::contended_bit | detail::locked_bit);
    pool::unlock(lock);
    EXPECT_EQ(seams().futex_wakes.load() - wakes_before, 1u);
    EXPECT_EQ(word.load(), 4u);
}

TEST(LockPool, LongWaitSleepsInTheKernelUntilUnlock)
{
    constexpr std::size_t slot = 17;
    auto& word = detail::g_lock_pool[slot].state;
    void* const lock = pool::long_lock(slot);
    unsigned const waits_before = seams().futex_waits.load();
    unsigned const wakes_before = seams().futex_wakes.load();
    std::atomic<bool> acquired{false};
    std::atomic<long> waiter_id{0};
    std::thread waiter([&] {
        waiter_id = this_thread_id();
        void* const l = pool::long_lock(slot);
        acquired = true;
        pool::unlock(l);
    });
    // Spinning would never call the futex; sleeping sets the contended bit
    // first. Asleep in the kernel, not just about to be, or our unlock may
    // find nobody to wake and the waiter then not sleep at all.
    wait_until([&] {
        return seams().futex_waits.load() > waits_before && waiter_id != 0 &&
               futex_slept_on(waiter_id) == reinterpret_cast<std::uintptr_t>(&word);
    });
    EXPECT_TRUE(word.load() & detail::contended_bit);
    EXPECT_FALSE(acquired.load());
    pool::unlock(lock);
    waiter.join();
    EXPECT_TRUE(acquired.load());
    // Our unlock woke the sleeper; its own unlock found nobody and cleared the bit.
    EXPECT_GE(seams().futex_wakes.load() - wakes_before, 2u);
    EXPECT_EQ(word.load() & (detail::locked_bit | detail::contended_bit), 0u);
}

TEST(LockPool, LockExcludesOtherThreads)
{
    constexpr std::size_t slot = 18;
    constexpr int threads = 4, rounds = 20000;
    long counter = 0;  // plain: only the slot lock keeps the increments apart
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                void* const lock = pool::short_lock(slot + 256 * i);
                ++counter;
                pool::unlock(lock);
            }
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(counter, long(threads) * rounds);
}

// --- address search

// Each routine is tested whatever routine this processor's dispatch picks;
// only find_address_sse41 needs an instruction that not every x86-64 has.
struct routine {
    char const* name;
    detail::find_address_fn find;
    bool needs_sse41;
    std::size_t miss_at_thirteen;  // the block searches cover 13 entries up to 14
};

routine const routines[] = {
    {"generic", &detail::find_address_generic, false, 13},
    {"sse2", &detail::find_address_sse2, false, 14},  // SSE2 is part of x86-64
    {"sse41", &detail::find_address_sse41, true, 14},
};

class FindAddress : public testing::TestWithParam<routine> {
protected:
    void SetUp() override
    {
        if (GetParam().needs_sse41 && !__builtin_cpu_supports("sse4.1"))
            GTEST_SKIP() << "this processor has no SSE4.1, so find_address_sse41 cannot run here";
    }
};

// Entries with distinct upper and lower halves, so that a compare of one
// 32-bit half alone would report false hits.
void const volatile* entry(std::size_t k)
{
    return reinterpret_cast<void const volatile*>((std::uintptr_t(k + 1) << 32) | ((k + 7) << 4));
}

TEST_P(FindAddress, AgreesWithTheGenericSearch)
{
    constexpr std::size_t capacity = 64;
    alignas(16) void const volatile* addrs[capacity] = {};
    for (std::size_t size = 0; size <= 40; ++size) {
        std::fill(std::begin(addrs), std::end(addrs), nullptr);
        for (std::size_t k = 0; k < size; ++k)
            addrs[k] = entry(k);
        std::size_t const even = (size + 1) & ~std::size_t(1);
        auto const high = reinterpret_cast<std::uintptr_t>(entry(size / 2));
        void const volatile* const misses[] = {
            entry(size + 5),
            reinterpret_cast<void const volatile*>(high ^ 0x10),          // upper half of an entry
            reinterpret_cast<void const volatile*>(high ^ (1ull << 40)),  // lower half of an entry
        };
        SCOPED_TRACE(testing::Message() << size << " in use");
        for (std::size_t k = 0; k < size; ++k)
            EXPECT_EQ(GetParam().find(entry(k), addrs, size), k);
        for (auto miss : misses) {
            std::size_t const got = GetParam().find(miss, addrs, size);
            // A miss is size itself, or for the block searches above 12 entries
            // size rounded up to even.
            if (size <= 12)
                EXPECT_EQ(got, size);
            else
                EXPECT_TRUE(got == size || got == even) << got;
        }
    }
}

TEST_P(FindAddress, ThirteenEntriesMissAtTheirOwnEnd)
{
    alignas(16) void const volatile* addrs[16] = {};
    for (std::size_t k = 0; k < 13; ++k)
        addrs[k] = entry(k);
    EXPECT_EQ(GetParam().find(entry(99), addrs, 13), GetParam().miss_at_thirteen);
}

INSTANTIATE_TEST_SUITE_P(EachRoutine, FindAddress, testing::ValuesIn(routines),
                         [](testing::TestParamInfo<routine> const& info) { return std::string(info.param.name); });

TEST(FindAddressDispatch, ChoiceFollowsTheReportedFeatures)
{
    struct {
        char const* processor;
        detail::cpuid_features features;
        detail::find_address_fn want;
    } const cases[] = {
        {"no leaf 1", {0, bit_SSE4_1, bit_SSE2}, &detail::find_address_generic},
        {"neither", {1, 0, 0}, &detail::find_address_generic},
        {"every other bit", {7, ~unsigned(bit_SSE4_1), ~unsigned(bit_SSE2)}, &detail::find_address_generic},
        {"SSE2 only", {1, 0, bit_SSE2}, &detail::find_address_sse2},
        {"SSE2 and SSE4.1", {0x16, bit_SSE4_1, bit_SSE2}, &detail::find_address_sse41},
        {"SSE4.1 without SSE2", {1, bit_SSE4_1, 0}, &detail::find_address_sse41},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.processor);
        EXPECT_EQ(detail::find_address_for(c.features), c.want);
    }
}

TEST(FindAddressDispatch, FirstSearchInstallsTheRoutineOfThisProcessor)
{
    alignas(16) void const volatile* addrs[2] = {entry(0), nullptr};
    detail::g_find_address.store(&detail::find_address_dispatch);
    EXPECT_EQ(detail::g_find_address.load()(entry(0), addrs, 1), 0u);
    detail::find_address_fn const want = __builtin_cpu_supports("sse4.1") ? &detail::find_address_sse41
                                         : __builtin_cpu_supports("sse2") ? &detail::find_address_sse2
                                                                          : &detail::find_address_generic;
    EXPECT_EQ(detail::g_find_address.load(), want);
}

}  // namespace
