// How every clock reads the platform and reports a failure: stored in a real
// code, thrown for kelvo::throwing_code(), a reset code on success. Header
// only, so that the tests can drive it with clock ids the clocks never use.
#pragma once

#include <kelvo/chrono/process_cpu_clocks.hpp>
#include <kelvo/detail/clock_ticks.hpp>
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

// Nanoseconds of the clock; 0 (the epoch) if it cannot be read.
inline std::int64_t read_clock(clockid_t id) noexcept
{
    timespec ts;
    if (::clock_gettime(id, &ts) != 0)
        return 0;
    return std::int64_t(ts.tv_sec) * kelvo::detail::nanoseconds_per_second + ts.tv_nsec;
}

// now() of a clock that reads clock_gettime.
template <class Clock>
typename Clock::time_point clock_now(clockid_t id) noexcept
{
    return typename Clock::time_point(typename Clock::duration(read_clock(id)));
}

inline long tick_rate() noexcept
{
    return ::sysconf(_SC_CLK_TCK);
}

// Where the process clocks get their ticks and tick rate; the tests put
// failing stand-ins in place of the platform's.
struct tick_source {
    clock_t (*read)(tms*);
    long (*rate)();
};

inline clock_t platform_times(tms* t) noexcept
{
    return ::times(t);
}
constexpr tick_source platform_ticks{platform_times, tick_rate};

// One reading of times() in nanoseconds (real, user, system; children that
// have been waited for included); the rate is asked only after times()
// succeeded. 0 on success, else the error value: errno, or EINVAL if errno
// holds none, so that a failure never reads as success.
inline int read_process_times(process_cpu_triple& out, tick_source const& source) noexcept
{
    tms t;
    clock_t const real = source.read(&t);
    if (real == clock_t(-1))
        return errno != 0 ? errno : EINVAL;
    std::int64_t const factor = kelvo::detail::tick_factor(source.rate());
    if (factor == 0)
        return errno != 0 ? errno : EINVAL;
    out = process_cpu_triple(std::int64_t(real) * factor, std::int64_t(t.tms_utime + t.tms_cutime) * factor,
                             std::int64_t(t.tms_stime + t.tms_cstime) * factor);
    return 0;
}

// now() of a process clock: the epoch on any failure.
inline process_cpu_triple process_times(tick_source const& source = platform_ticks) noexcept
{
    process_cpu_triple t;
    if (read_process_times(t, source) != 0)
        return process_cpu_triple();
    return t;
}

}  // namespace detail
}  // namespace chrono
}  // namespace kelvo

// The forms that report: a failure stored in a real code, thrown for
// kelvo::throwing_code(), a reset code on success.
KELVO_STRING_NAMESPACE_BEGIN(kelvo::chrono::detail)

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

inline std::int64_t read_clock(clockid_t id, system::error_code& ec, char const* prefix)
{
    timespec ts;
    if (::clock_gettime(id, &ts) != 0) {
        report_failure(errno, ec, prefix);  // errno before anything else runs
        return 0;
    }
    report_success(ec);
    return std::int64_t(ts.tv_sec) * kelvo::detail::nanoseconds_per_second + ts.tv_nsec;
}

// now(ec) of a clock that reads clock_gettime.
template <class Clock>
typename Clock::time_point clock_now(clockid_t id, system::error_code& ec, char const* prefix)
{
    return typename Clock::time_point(typename Clock::duration(read_clock(id, ec, prefix)));
}

// now(ec) of a process clock.
inline process_cpu_triple process_times(system::error_code& ec, char const* prefix,
                                        tick_source const& source = platform_ticks)
{
    process_cpu_triple t;
    if (int const error = read_process_times(t, source)) {
        report_failure(error, ec, prefix);
        return process_cpu_triple();
    }
    report_success(ec);
    return t;
}

KELVO_STRING_NAMESPACE_END
