// cpu_timer: the running and stopped states, resume across a pause, and the
// tick resolution of every component.
#include "timer_test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using kelvo::timer::cpu_timer;
using kelvo::timer::cpu_times;
using timer_test::burn_cpu;

namespace {

// Non-fatal checks, so one failure still shows how the other components compare.
void expect_equal(cpu_times const& a, cpu_times const& b)
{
    EXPECT_EQ(a.wall, b.wall);
    EXPECT_EQ(a.user, b.user);
    EXPECT_EQ(a.system, b.system);
}

// Gives steady_clock intervals in nanoseconds, the unit of cpu_times, as an independent measure of
// wall time.
long long since(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
}

}  // namespace

// The comparisons allow equality because a component stands still until its next tick; only the
// total after all four rounds has to be above zero.
TEST(CpuTimer, ElapsedOnARunningTimerNeverDecreasesAndKeepsItRunning)
{
    cpu_timer t;
    EXPECT_FALSE(t.is_stopped());
    cpu_times previous = t.elapsed();
    for (int i = 0; i < 4; ++i) {
        burn_cpu(15);
        cpu_times const now = t.elapsed();
        SCOPED_TRACE(i);
        EXPECT_GE(now.wall, previous.wall);
        EXPECT_GE(now.user, previous.user);
        EXPECT_GE(now.system, previous.system);
        EXPECT_FALSE(t.is_stopped());
        previous = now;
    }
    EXPECT_GT(previous.user + previous.system, 0);
}

TEST(CpuTimer, StopTwiceKeepsTheFirstMeasurement)
{
    cpu_timer t;
    burn_cpu(30);
    t.stop();
    EXPECT_TRUE(t.is_stopped());
    cpu_times const first = t.elapsed();
    EXPECT_GT(first.user + first.system, 0);
    // More work between the two stops makes a second measurement visible. stop() must return early
    // here: times already holds a difference, and subtracting it from a new sample would give
    // nonsense.
    burn_cpu(30);
    expect_equal(t.elapsed(), first);  // a stopped timer does not advance
    t.stop();
    expect_equal(t.elapsed(), first);
}

TEST(CpuTimer, ResumeOnARunningTimerChangesNothing)
{
    cpu_timer t;
    burn_cpu(30);
    cpu_times const before = t.elapsed();
    // With nothing measured yet, a resume that wrongly restarted from zero could pass the
    // comparisons below.
    ASSERT_GT(before.user + before.system, 0);
    t.resume();
    cpu_times const after = t.elapsed();
    EXPECT_FALSE(t.is_stopped());
    EXPECT_GE(after.wall, before.wall);
    EXPECT_GE(after.user + after.system, before.user + before.system);
}

TEST(CpuTimer, StartRestartsFromZero)
{
    cpu_timer t;
    burn_cpu(50);
    t.stop();
    cpu_times const measured = t.elapsed();
    // Asks for 30 of the 50 ms, leaving room for tick rounding, yet enough that the restarted
    // timer's reading is clearly smaller.
    ASSERT_GE(measured.user + measured.system, 30000000);
    t.start();
    EXPECT_FALSE(t.is_stopped());
    cpu_times const fresh = t.elapsed();
    EXPECT_LT(fresh.user + fresh.system, measured.user + measured.system);
}

TEST(CpuTimer, ResumeCountsBothStretchesButNotThePause)
{
    using clock = std::chrono::steady_clock;
    long long const tick = timer_test::tick_ns();
    // Each stretch of the timer lies between an outer and an inner pair of
    // readings, so that a thread preempted between a reading and the timer
    // call widens the bounds instead of failing them.
    auto const outer0 = clock::now();
    cpu_timer t;
    auto const inner0 = clock::now();
    burn_cpu(60);
    auto const inner1 = clock::now();
    t.stop();
    auto const outer1 = clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto const outer2 = clock::now();
    t.resume();
    auto const inner2 = clock::now();
    EXPECT_FALSE(t.is_stopped());
    burn_cpu(60);
    auto const inner3 = clock::now();
    t.stop();
    auto const outer3 = clock::now();

    cpu_times const m = t.elapsed();
    // Each stretch can lose or gain up to a tick at either end of its samples.
    EXPECT_GE(m.user + m.system, 120000000 - 4 * tick);
    EXPECT_GE(m.wall, since(inner0, inner1) + since(inner2, inner3) - 4 * tick);
    // The 300 ms pause is not counted: half of it covers any staleness of
    // the tick counter that the samples read.
    EXPECT_LT(m.wall, since(outer0, outer1) + since(outer2, outer3) + 150000000);
}

TEST(CpuTimer, EveryComponentIsAWholeNumberOfTicks)
{
    long long const tick = timer_test::tick_ns();
    // With a tick of 1 ns each remainder below would be 0 whatever the timer returned.
    ASSERT_GT(tick, 1);
    cpu_timer t;
    burn_cpu(25);
    cpu_times const running = t.elapsed();
    t.stop();
    cpu_times const stopped = t.elapsed();
    // Both states are checked because elapsed() computes a difference while running but returns
    // the stored one once stopped. Samples are multiples of the tick, so their differences must be
    // too.
    for (cpu_times const& m : {running, stopped}) {
        EXPECT_EQ(m.wall % tick, 0) << m.wall;
        EXPECT_EQ(m.user % tick, 0) << m.user;
        EXPECT_EQ(m.system % tick, 0) << m.system;
    }
}
