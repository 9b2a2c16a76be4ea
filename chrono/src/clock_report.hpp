// How every clock reads the platform and reports a failure: stored in a real
// code, thrown for kelvo::throwing_code(), a reset code on success. Header
// only, so that the tests can drive it with clock ids the clocks never use.
#pragma once

#include <kelvo/chrono/process_cpu_clocks.hpp>
#include <kelvo/system/error_code.hpp>
#include <kelvo/system/system_error.hpp>
#include <kelvo/throw_exception.hpp>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sys/times.h>
#include <unistd.h>

namespace kelvo {
namespace chrono {
namespace detail {

// Throws when ec is the sentinel; otherwise stores value in the system category.
inline void report_failure(int value, system::error_code& ec, char const* prefix)
{
    if (system::detail::is_throwing_code(ec))
        kelvo::throw_exception(system::system_error(value, system::system_category(), prefix));
    ec.assign(value, system::system_category());
}

inline void report_success(system::error_code& ec) noexcept
{
    if (!system::detail::is_throwing_code(ec))
        ec.clear();
}

// Nanoseconds of the clock; 0 (the epoch) if it cannot be read.
inline std::int64_t read_clock(clockid_t id) noexcept
{
    timespec ts;
    if (::clock_gettime(id, &ts) != 0)
        return 0;
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

inline std::int64_t read_clock(clockid_t id, system::error_code& ec, char const* prefix)
{
    timespec ts;
    if (::clock_gettime(id, &ts) != 0) {
        report_failure(errno, ec, prefix);  // errno before anything else runs
        return 0;
    }
    report_success(ec);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// now() and now(ec) of a clock that reads clock_gettime.
template <class Clock>
typename Clock::time_point clock_now(clockid_t id) noexcept
{
    return typename Clock::time_point(typename Clock::duration(read_clock(id)));
}

template <class Clock>
typename Clock::time_point clock_now(clockid_t id, system::error_code& ec, char const* prefix)
{
    return typename Clock::time_point(typename Clock::duration(read_clock(id, ec, prefix)));
}

// Nanoseconds per clock tick at the given tick rate; 0 when the rate gives
// no usable factor (not positive, or above 10^9 per second).
constexpr std::int64_t tick_factor(long ticks_per_second) noexcept
{
    return ticks_per_second > 0 ? 1000000000 / ticks_per_second : 0;
}

inline long tick_rate() noexcept { return ::sysconf(_SC_CLK_TCK); }

// One reading of times() in nanoseconds (real, user, system; children that
// have been waited for included). 0 on success, else the error value: errno
// of times(), or for an unusable factor errno if it holds an error and
// EINVAL if not, so that the failure never reads as success.
inline int read_process_times(long ticks_per_second, process_cpu_triple& out) noexcept
{
    tms t;
    clock_t const real = ::times(&t);
    if (real == clock_t(-1))
        return errno;
    std::int64_t const factor = tick_factor(ticks_per_second);
    if (factor == 0)
        return errno != 0 ? errno : EINVAL;
    out = process_cpu_triple(std::int64_t(real) * factor, std::int64_t(t.tms_utime + t.tms_cutime) * factor,
                             std::int64_t(t.tms_stime + t.tms_cstime) * factor);
    return 0;
}

// now() of a process clock: the epoch on any failure.
inline process_cpu_triple process_times(long ticks_per_second) noexcept
{
    process_cpu_triple t;
    if (read_process_times(ticks_per_second, t) != 0)
        return process_cpu_triple();
    return t;
}

// now(ec) of a process clock.
inline process_cpu_triple process_times(long ticks_per_second, system::error_code& ec, char const* prefix)
{
    process_cpu_triple t;
    if (int const error = read_process_times(ticks_per_second, t)) {
        report_failure(error, ec, prefix);
        return process_cpu_triple();
    }
    report_success(ec);
    return t;
}

}  // namespace detail
}  // namespace chrono
}  // namespace kelvo
