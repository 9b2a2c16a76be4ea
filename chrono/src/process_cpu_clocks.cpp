// The four process clocks, each from one call of times(); the tick factor is
// asked of the platform on every call, nothing is cached.
#include <kelvo/chrono/process_cpu_clocks.hpp>

#include "clock_report.hpp"

namespace kelvo {
namespace chrono {
KELVO_STRING_ABI_BEGIN

process_real_cpu_clock::time_point process_real_cpu_clock::now() noexcept
{
    return time_point(duration(detail::process_times().real));
}

process_real_cpu_clock::time_point process_real_cpu_clock::now(system::error_code& ec)
{
    return time_point(duration(detail::process_times(ec, "chrono::process_real_cpu_clock").real));
}

process_user_cpu_clock::time_point process_user_cpu_clock::now() noexcept
{
    return time_point(duration(detail::process_times().user));
}

process_user_cpu_clock::time_point process_user_cpu_clock::now(system::error_code& ec)
{
    return time_point(duration(detail::process_times(ec, "chrono::process_user_cpu_clock").user));
}

process_system_cpu_clock::time_point process_system_cpu_clock::now() noexcept
{
    return time_point(duration(detail::process_times().system));
}

process_system_cpu_clock::time_point process_system_cpu_clock::now(system::error_code& ec)
{
    return time_point(duration(detail::process_times(ec, "chrono::process_system_cpu_clock").system));
}

process_cpu_clock::time_point process_cpu_clock::now() noexcept
{
    return time_point(duration(detail::process_times()));
}

// Resets ec on success like the other clocks, so that a code holding an
// earlier failure does not report it again after a good reading.
process_cpu_clock::time_point process_cpu_clock::now(system::error_code& ec)
{
    return time_point(duration(detail::process_times(ec, "chrono::process_clock")));
}

KELVO_STRING_ABI_END
}  // namespace chrono
}  // namespace kelvo
