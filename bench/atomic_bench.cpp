// The lock pool and wait/notify beside their platform peers in one run:
// pthread and std mutexes, a bare compare-and-exchange pair, C++20
// std::atomic wait/notify and raw futexes. Built as C++20 for std::atomic::wait.
#include <kelvo/atomic/detail/lock_pool.hpp>
#include <kelvo/atomic/wait.hpp>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

namespace pool = kelvo::atomics::detail::lock_pool;

// --- uncontended lock and unlock, in a process of one thread (where glibc
// and kelvo leave out the lock prefix) and in one that has started a thread

// A thread that has run marks the process as threaded for good.
void become_threaded()
{
    std::thread([] {}).join();
}

void lock_unlock_kelvo(benchmark::State& state)
{
    for (auto _ : state) {
        void* const lock = pool::short_lock(42);
        benchmark::ClobberMemory();
        pool::unlock(lock);
    }
}

void lock_unlock_pthread(benchmark::State& state)
{
    static pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    for (auto _ : state) {
        pthread_mutex_lock(&mutex);
        benchmark::ClobberMemory();
        pthread_mutex_unlock(&mutex);
    }
}

// The floor of a lock whose lock and unlock each take one locked
// instruction: those two and nothing else, inline.
void lock_unlock_cas(benchmark::State& state)
{
    static std::atomic<std::uint32_t> word{0};
    for (auto _ : state) {
        std::uint32_t expected = 0;
        word.compare_exchange_strong(expected, 1, std::memory_order_acquire);
        benchmark::ClobberMemory();
        expected = 1;
        word.compare_exchange_strong(expected, 0, std::memory_order_release);
    }
}

// --- contended: every thread increments one counter under one lock

long g_counter = 0;

void contended_kelvo(benchmark::State& state)
{
    for (auto _ : state) {
        void* const lock = pool::short_lock(7);
        ++g_counter;
        pool::unlock(lock);
    }
}

void contended_std_mutex(benchmark::State& state)
{
    static std::mutex mutex;
    for (auto _ : state) {
        std::lock_guard<std::mutex> hold(mutex);
        ++g_counter;
    }
}

// --- ping-pong: one round trip per iteration between two threads

struct kelvo_ops {
    static void wait_while(std::atomic<int>& a, int v)
    {
        while (a.load() == v)
            kelvo::atomics::wait(a, v);
    }
    static void wake(std::atomic<int>& a) { kelvo::atomics::notify_one(a); }
};

// The pool alone, without the header's spin: every wait sleeps, as the raw
// futex peer's does.
struct kelvo_pool_ops {
    static void wait_while(std::atomic<int>& a, int v)
    {
        while (a.load() == v)
            kelvo::atomics::detail::wait_in_pool(a, v, std::memory_order_seq_cst);
    }
    static void wake(std::atomic<int>& a) { kelvo::atomics::notify_one(a); }
};

struct std_ops {
    static void wait_while(std::atomic<int>& a, int v)
    {
        while (a.load() == v)
            a.wait(v);
    }
    static void wake(std::atomic<int>& a) { a.notify_one(); }
};

struct futex_ops {
    static void wait_while(std::atomic<int>& a, int v)
    {
        while (a.load() == v)
            syscall(SYS_futex, &a, FUTEX_WAIT_PRIVATE, v, nullptr, nullptr, 0);
    }
    static void wake(std::atomic<int>& a) { syscall(SYS_futex, &a, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); }
};

// The ball is 1 while the partner's turn, 0 while ours, 2 to stop.
template <class Ops>
void ping_pong(benchmark::State& state)
{
    alignas(64) std::atomic<int> ball{0};
    std::thread partner([&] {
        for (;;) {
            Ops::wait_while(ball, 0);
            if (ball.load() == 2)
                return;
            ball.store(0);
            Ops::wake(ball);
        }
    });
    for (auto _ : state) {
        ball.store(1);
        Ops::wake(ball);
        Ops::wait_while(ball, 1);
    }
    ball.store(2);
    Ops::wake(ball);
    partner.join();
}

int const registered = [] {
    // The pairs in a process of one thread come first: once a benchmark has
    // started a thread, the process stays threaded.
    benchmark::RegisterBenchmark("lock_unlock/kelvo", lock_unlock_kelvo);
    benchmark::RegisterBenchmark("lock_unlock/pthread_mutex", lock_unlock_pthread);
    benchmark::RegisterBenchmark("lock_unlock/cas_pair", lock_unlock_cas);
    auto threaded = [](void (*body)(benchmark::State&)) {
        return [body](benchmark::State& state) {
            become_threaded();
            body(state);
        };
    };
    benchmark::RegisterBenchmark("lock_unlock_threaded/kelvo", threaded(lock_unlock_kelvo));
    benchmark::RegisterBenchmark("lock_unlock_threaded/pthread_mutex", threaded(lock_unlock_pthread));
    benchmark::RegisterBenchmark("lock_unlock_threaded/cas_pair", threaded(lock_unlock_cas));
    // Threads share the counter, so wall time per increment is the throughput.
    for (int threads : {2, 4, 8}) {
        benchmark::RegisterBenchmark("contended_lock/kelvo", contended_kelvo)->Threads(threads)->UseRealTime();
        benchmark::RegisterBenchmark("contended_lock/std_mutex", contended_std_mutex)->Threads(threads)->UseRealTime();
    }
    // A round trip is mostly time asleep, which only the wall clock sees.
    benchmark::RegisterBenchmark("ping_pong/kelvo", ping_pong<kelvo_ops>)->UseRealTime();
    benchmark::RegisterBenchmark("ping_pong/std_atomic_wait", ping_pong<std_ops>)->UseRealTime();
    benchmark::RegisterBenchmark("ping_pong/futex", ping_pong<futex_ops>)->UseRealTime();
    benchmark::RegisterBenchmark("ping_pong_asleep/kelvo", ping_pong<kelvo_pool_ops>)->UseRealTime();
    benchmark::RegisterBenchmark("ping_pong_asleep/futex", ping_pong<futex_ops>)->UseRealTime();
    return 0;
}();

}  // namespace
