// now(ec) of every clock: the forms that report through error codes, once per
// string interface.
#include <kelvo/chrono/process_cpu_clocks.hpp>
#include <kelvo/chrono/system_clocks.hpp>
#include <kelvo/chrono/thread_clock.hpp>

#include "clock_report.hpp"

// This library carries the whole error-code facility, not just what the
// clocks use.
#include <kelvo/system/detail/emit_all.hpp>

namespace kelvo {
namespace chrono {

system_clock::time_point system_clock::now(system::error_code& ec)
{
    return detail::clock_now<system_clock>(CLOCK_REALTIME, ec, "chrono::system_clock");
}

steady_clock::time_point steady_clock::now(system::error_code& ec)
{
    return detail::clock_now<steady_clock>(CLOCK_MONOTONIC, ec, "chrono::steady_clock");
}

thread_clock::time_point thread_clock::now(system::error_code& ec)
{
    return detail::clock_now<thread_clock>(CLOCK_THREAD_CPUTIME_ID, ec, "chrono::thread_clock");
}

process_real_cpu_clock::time_point process_real_cpu_clock::now(system::error_code& ec)
{
    return time_point(duration(detail::process_times(ec, "chrono::process_real_cpu_clock").real));
}

process_user_cpu_clock::time_point process_user_cpu_clock::now(system::error_code& ec)
{
    return time_point(duration(detail::process_times(ec, "chrono::process_user_cpu_clock").user));
}

process_system_cpu_clock::time_point process_system_cpu_clock::now(system::error_code& ec)
{
    return time_point(duration(detail::process_times(ec, "chrono::process_system_cpu_clock").system));
}

// Resets ec on success like the other clocks, so that a code holding an
// earlier failure does not report it again after a good reading.
process_cpu_clock::time_point process_cpu_clock::now(system::error_code& ec)
{
    return time_point(duration(detail::process_times(ec, "chrono::process_clock")));
}

}  // namespace chrono
}  // namespace kelvo
