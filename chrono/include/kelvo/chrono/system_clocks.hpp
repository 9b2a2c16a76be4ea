// The wall clock and the monotonic clock of kelvo_chrono: nanosecond counts
// read from clock_gettime, with a form that reports failures.
#pragma once

#include <kelvo/chrono/config.hpp>
#include <kelvo/chrono/duration.hpp>
#include <kelvo/system/error_code.hpp>

#include <chrono>
#include <ctime>

namespace kelvo {
namespace chrono {

// Wall-clock time since 1970-01-01 00:00:00 UTC; may jump.
class KELVO_CHRONO_DECL system_clock : public detail::nanosecond_clock<system_clock, false> {
public:
    // The standard clock that reads the same platform clock, for to_std and
    // from_std.
    using std_clock = std::chrono::system_clock;

    // Never throws; the epoch if the platform clock cannot be read.
    static time_point now() noexcept;
    // Stores a failure in ec (or throws system_error for kelvo::throwing_code())
    // and returns the epoch; resets ec on success.
    static time_point now(system::error_code& ec);

    // Whole seconds, truncated toward zero.
    static std::time_t to_time_t(time_point const& t) noexcept;
    // The time point of whole seconds t.
    static time_point from_time_t(std::time_t t) noexcept;
};

// Monotonic time since an unspecified fixed point.
class KELVO_CHRONO_DECL steady_clock : public detail::nanosecond_clock<steady_clock, true> {
public:
    // The standard clock that reads the same platform clock, for to_std and
    // from_std.
    using std_clock = std::chrono::steady_clock;

    // @{
    // As system_clock::now: the platform's CLOCK_MONOTONIC.
    static time_point now() noexcept;
    static time_point now(system::error_code& ec);
    // @}
};

}  // namespace chrono
}  // namespace kelvo
