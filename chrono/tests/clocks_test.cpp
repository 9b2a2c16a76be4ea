// The exported clocks: both forms of now, the reset on success, agreement
// with the platform clocks they read, to_time_t/from_time_t, monotonicity,
// thread time, children's time, and the system category shared with another
// library in the process.
#include <kelvo/chrono/chrono.hpp>
#include <kelvo/detail/clock_ticks.hpp>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/times.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>

namespace {

namespace kc = kelvo::chrono;
using kelvo::detail::nanoseconds_per_second;
using kelvo::system::error_code;
using kelvo::system::system_category;

std::int64_t platform_ns(clockid_t id)
{
    timespec ts;
    clock_gettime(id, &ts);
    return std::int64_t(ts.tv_sec) * nanoseconds_per_second + ts.tv_nsec;
}

std::int64_t tick_ns()
{
    return nanoseconds_per_second / sysconf(_SC_CLK_TCK);
}

// The platform's own reading for each process clock, in nanoseconds.
std::int64_t times_real()
{
    tms t;
    return std::int64_t(times(&t)) * tick_ns();
}
std::int64_t times_user()
{
    tms t;
    times(&t);
    return std::int64_t(t.tms_utime + t.tms_cutime) * tick_ns();
}
std::int64_t times_system()
{
    tms t;
    times(&t);
    return std::int64_t(t.tms_stime + t.tms_cstime) * tick_ns();
}
std::int64_t clock_realtime()
{
    return platform_ns(CLOCK_REALTIME);
}
std::int64_t clock_monotonic()
{
    return platform_ns(CLOCK_MONOTONIC);
}
std::int64_t clock_thread()
{
    return platform_ns(CLOCK_THREAD_CPUTIME_ID);
}

template <class Clock>
std::int64_t plain()
{
    return Clock::now().time_since_epoch().count();
}
template <class Clock>
std::int64_t reporting(error_code& ec)
{
    return Clock::now(ec).time_since_epoch().count();
}

struct clock_case {
    char const* name;
    std::int64_t (*now)();
    std::int64_t (*now_ec)(error_code&);
    std::int64_t (*platform)();  // the same platform clock, read directly
    bool ticks;                  // counts in whole clock ticks
};

clock_case const clock_cases[] = {
    {"system_clock", plain<kc::system_clock>, reporting<kc::system_clock>, clock_realtime, false},
    {"steady_clock", plain<kc::steady_clock>, reporting<kc::steady_clock>, clock_monotonic, false},
    {"thread_clock", plain<kc::thread_clock>, reporting<kc::thread_clock>, clock_thread, false},
    {"process_real_cpu_clock", plain<kc::process_real_cpu_clock>, reporting<kc::process_real_cpu_clock>, times_real,
     true},
    {"process_user_cpu_clock", plain<kc::process_user_cpu_clock>, reporting<kc::process_user_cpu_clock>, times_user,
     true},
    {"process_system_cpu_clock", plain<kc::process_system_cpu_clock>, reporting<kc::process_system_cpu_clock>,
     times_system, true},
};

TEST(Clocks, BothFormsReadThePlatformClock)
{
    for (auto const& c : clock_cases) {
        SCOPED_TRACE(c.name);
        error_code ec(EIO, system_category());  // an earlier failure
        std::int64_t const before = c.platform();
        std::int64_t const plain_reading = c.now();
        std::int64_t const reported = c.now_ec(ec);
        std::int64_t const thrown_form = c.now_ec(kelvo::throwing_code());
        std::int64_t const after = c.platform();

        EXPECT_GE(before, 0);  // user and system time may not have reached a tick
        for (std::int64_t reading : {plain_reading, reported, thrown_form}) {
            EXPECT_LE(before, reading);
            EXPECT_LE(reading, after);
            if (c.ticks) {
                EXPECT_EQ(reading % tick_ns(), 0);
            }
        }
        EXPECT_EQ(ec.state(), kelvo::system::detail::code_state_empty) << "a good reading resets the code";
        EXPECT_FALSE(ec.failed());
    }
}

TEST(ProcessCpuClock, TripleAgreesAndResetsTheCode)
{
    error_code ec(EIO, system_category());
    std::int64_t const real0 = times_real(), user0 = times_user(), system0 = times_system();
    kc::process_cpu_triple const t = kc::process_cpu_clock::now(ec).time_since_epoch().count();
    kc::process_cpu_triple const p = kc::process_cpu_clock::now().time_since_epoch().count();
    kc::process_cpu_triple const s = kc::process_cpu_clock::now(kelvo::throwing_code()).time_since_epoch().count();
    std::int64_t const real1 = times_real(), user1 = times_user(), system1 = times_system();
    for (auto const& x : {t, p, s}) {
        EXPECT_LE(real0, x.real);
        EXPECT_LE(x.real, real1);
        EXPECT_LE(user0, x.user);
        EXPECT_LE(x.user, user1);
        EXPECT_LE(system0, x.system);
        EXPECT_LE(x.system, system1);
    }
    EXPECT_GT(t.real, 0);
    // Reset like every other clock, not left holding the old failure.
    EXPECT_EQ(ec.state(), kelvo::system::detail::code_state_empty);
}

TEST(SystemClock, AgreesWithTheStandardSystemClock)
{
    auto const before = std::chrono::system_clock::now();
    auto const ours = kc::to_std(kc::system_clock::now());
    auto const after = std::chrono::system_clock::now();
    EXPECT_LE(before, ours);
    EXPECT_LE(ours, after);
    auto const back = kc::from_std<kc::system_clock>(ours);
    EXPECT_EQ(kc::to_std(back), ours);
}

TEST(SystemClock, ToTimeTTruncatesTowardZero)
{
    struct {
        std::int64_t ns;
        std::time_t want;
    } const cases[] = {
        {-1500000000, -1},
        {-500000000, 0},
        {-1000000000, -1},
        {-2000000001, -2},
        {0, 0},
        {999999999, 0},
        {1999999999, 1},
        {1700000000123456789, 1700000000},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.ns);
        kc::system_clock::time_point const t{kc::nanoseconds(c.ns)};
        EXPECT_EQ(kc::system_clock::to_time_t(t), c.want);
        EXPECT_EQ(kc::system_clock::from_time_t(c.want).time_since_epoch().count(),
                  std::int64_t(c.want) * nanoseconds_per_second);
    }
    // Beyond the range of the count it wraps rather than being undefined.
    for (std::time_t t :
         {std::numeric_limits<std::time_t>::max(), std::numeric_limits<std::time_t>::min(), std::time_t(9300000000)}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(kc::system_clock::from_time_t(t).time_since_epoch().count(),
                  std::int64_t(std::uint64_t(t) * std::uint64_t(nanoseconds_per_second)));
    }
    // A round trip drops the sub-second part of a non-negative time.
    kc::system_clock::time_point const now = kc::system_clock::now();
    auto const whole = kc::system_clock::from_time_t(kc::system_clock::to_time_t(now));
    EXPECT_EQ(whole, kc::time_point_cast<kc::seconds>(now));
    EXPECT_LT(now - whole, kc::seconds(1));
}

TEST(SteadyClock, NeverDecreases)
{
    auto previous = kc::steady_clock::now();
    for (int i = 0; i < 10000; ++i) {
        auto const next = kc::steady_clock::now();
        ASSERT_LE(previous, next);
        previous = next;
    }
}

TEST(ThreadClock, AdvancesOnlyWhileTheThreadRuns)
{
    auto const start = kc::thread_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto const slept = kc::thread_clock::now() - start;
    // Sleeping costs the thread almost nothing.
    EXPECT_LT(slept, kc::milliseconds(50));

    // Another thread's work is not ours.
    std::thread([] {
        auto const t0 = kc::thread_clock::now();
        while (kc::thread_clock::now() - t0 < kc::milliseconds(60)) {
        }
    }).join();
    EXPECT_LT(kc::thread_clock::now() - start, kc::milliseconds(55));

    // Our own work is.
    auto const busy = kc::thread_clock::now();
    while (kc::thread_clock::now() - busy < kc::milliseconds(5)) {
    }
    EXPECT_GE(kc::thread_clock::now() - busy, kc::milliseconds(5));
}

TEST(ProcessUserCpuClock, CountsChildrenOnceWaitedFor)
{
    int to_parent[2], to_child[2];
    ASSERT_EQ(pipe(to_parent), 0);
    ASSERT_EQ(pipe(to_child), 0);
    kc::milliseconds const burn(200);
    auto const before = kc::process_user_cpu_clock::now();
    pid_t const pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child burns user time, says so, and waits to be let go.
        // (work between readings, so that the time is user time, not the
        // system time of reading the clock)
        auto const t0 = kc::process_user_cpu_clock::now();
        while (kc::process_user_cpu_clock::now() - t0 < burn) {
            for (int volatile i = 0; i < 100000; ++i) {
            }
        }
        char c = 'x';
        (void)!write(to_parent[1], &c, 1);
        (void)!read(to_child[0], &c, 1);
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(to_parent[0], &c, 1), 1);
    auto const running = kc::process_user_cpu_clock::now();
    auto const running_cpu = kc::process_cpu_clock::now().time_since_epoch().count();
    ASSERT_EQ(write(to_child[1], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    auto const reaped = kc::process_user_cpu_clock::now();
    auto const reaped_cpu = kc::process_cpu_clock::now().time_since_epoch().count();
    for (int fd : {to_parent[0], to_parent[1], to_child[0], to_child[1]})
        close(fd);

    // The parent sat in read() while the child burned: a running child adds
    // nothing. Once reaped, its user time (at least the burn, less a tick of
    // rounding) joins ours.
    EXPECT_LT(running - before, burn / 2);
    EXPECT_GE(reaped - running, burn - kc::nanoseconds(tick_ns()));
    EXPECT_GE(reaped_cpu.user - running_cpu.user, (burn - kc::nanoseconds(tick_ns())).count());
}

TEST(SharedSystemCategory, ChronoAndAnotherLibraryShareOneObject)
{
    char const* const symbol = "_ZN5kelvo6system6detail17system_cat_holderIvE8instanceE";
    void* chrono = dlopen(KELVO_CHRONO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    void* other = dlopen(KELVO_PROBE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(chrono, nullptr) << dlerror();
    ASSERT_NE(other, nullptr) << dlerror();
    void* const from_chrono = dlsym(chrono, symbol);
    ASSERT_NE(from_chrono, nullptr);
    EXPECT_EQ(from_chrono, dlsym(other, symbol));
    auto const probe =
        reinterpret_cast<kelvo::system::error_category const* (*)()>(dlsym(other, "kelvo_probe_system_category"));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe(), from_chrono);
}

}  // namespace
