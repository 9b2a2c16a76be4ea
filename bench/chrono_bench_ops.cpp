// The measured operations of chrono_bench; each peer sits beside its kelvo
// counterpart, so both pay the same call into this file.
#include "chrono_bench_ops.hpp"

#include <kelvo/chrono/chrono.hpp>
#include <kelvo/detail/clock_ticks.hpp>

#include <sys/times.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <system_error>

namespace chrono_bench {

namespace kc = kelvo::chrono;
using kelvo::detail::nanoseconds_per_second;

std::int64_t kelvo_system_now()
{
    return kc::system_clock::now().time_since_epoch().count();
}
std::int64_t kelvo_steady_now()
{
    return kc::steady_clock::now().time_since_epoch().count();
}
std::int64_t kelvo_thread_now()
{
    return kc::thread_clock::now().time_since_epoch().count();
}
std::int64_t kelvo_process_real_now()
{
    return kc::process_real_cpu_clock::now().time_since_epoch().count();
}
std::int64_t kelvo_process_user_now()
{
    return kc::process_user_cpu_clock::now().time_since_epoch().count();
}
std::int64_t kelvo_process_system_now()
{
    return kc::process_system_cpu_clock::now().time_since_epoch().count();
}
std::int64_t kelvo_process_cpu_now()
{
    kc::process_cpu_triple const t = kc::process_cpu_clock::now().time_since_epoch().count();
    // Folds the three counts into one integer, so the function can share the other readings'
    // signature and each part still feeds the result.
    return t.real + t.user + t.system;
}
std::int64_t kelvo_steady_now_ec()
{
    kelvo::system::error_code ec;
    // Adding the code's value makes the error report part of the result; a value of zero leaves
    // the count as it was.
    return kc::steady_clock::now(ec).time_since_epoch().count() + ec.value();
}

std::int64_t std_system_now()
{
    // count() is in the clock's own period with no conversion: nanoseconds under libstdc++, other
    // units where a library picks another period.
    return std::chrono::system_clock::now().time_since_epoch().count();
}
std::int64_t std_steady_now()
{
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

static std::int64_t gettime(clockid_t id)
{
    timespec ts;
    clock_gettime(id, &ts);
    // The seconds are widened before the multiplication, so the product is formed in 64 bits: 2 s
    // and 5 ns give 2,000,000,005.
    return std::int64_t(ts.tv_sec) * nanoseconds_per_second + ts.tv_nsec;
}
std::int64_t gettime_realtime()
{
    return gettime(CLOCK_REALTIME);
}
std::int64_t gettime_monotonic()
{
    return gettime(CLOCK_MONOTONIC);
}
std::int64_t gettime_thread()
{
    // Advances only while the calling thread runs on a CPU, so time asleep is not counted.
    return gettime(CLOCK_THREAD_CPUTIME_ID);
}

std::int64_t times_real()
{
    tms t;
    // The factor is divided out first, in integers: at 100 ticks a second it is 10,000,000, and
    // 250 ticks become 2,500,000,000. sysconf is asked on every call, so its cost is part of the
    // reading.
    return std::int64_t(times(&t)) * (nanoseconds_per_second / sysconf(_SC_CLK_TCK));
}
std::int64_t times_all()
{
    tms t;
    // A statement of its own, because times() must fill t before the sum below reads it.
    std::int64_t const real = times(&t);
    // The child fields cover only children already waited for. Ticks are summed first, so one
    // multiplication converts all five.
    return (real + t.tms_utime + t.tms_cutime + t.tms_stime + t.tms_cstime) *
           (nanoseconds_per_second / sysconf(_SC_CLK_TCK));
}

int kelvo_construct(int const* values, std::size_t n)
{
    int failed = 0;
    // Each bool adds 0 or 1; with n of 0 the array is never read.
    for (std::size_t i = 0; i < n; ++i)
        failed += kelvo::system::error_code(values[i], kelvo::system::system_category()).failed();
    return failed;
}

int std_construct(int const* values, std::size_t n)
{
    int failed = 0;
    // The conversion to bool tests for a nonzero value, so {0, 2, 0, 13} counts 2.
    for (std::size_t i = 0; i < n; ++i)
        failed += bool(std::error_code(values[i], std::system_category()));
    return failed;
}

int kelvo_equivalent(int const* a, int const* b, std::size_t n)
{
    int matches = 0;
    for (std::size_t i = 0; i < n; ++i)
        matches += kelvo::system::error_code(a[i], kelvo::system::system_category()) ==
                   kelvo::system::error_condition(b[i], kelvo::system::generic_category());
    return matches;
}

int std_equivalent(int const* a, int const* b, std::size_t n)
{
    int matches = 0;
    // A code and a condition compare through their categories' equivalent(), not by number alone;
    // the system category maps errno values to generic ones, so 2 against 2 matches. Both arrays
    // must hold n values.
    for (std::size_t i = 0; i < n; ++i)
        matches += std::error_code(a[i], std::system_category()) == std::error_condition(b[i], std::generic_category());
    return matches;
}

}  // namespace chrono_bench
