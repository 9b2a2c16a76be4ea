// The four process clocks, each from one call of times(); the tick factor is
// asked of the platform on every call, nothing is cached.
#include <kelvo/chrono/process_cpu_clocks.hpp>

#include "clock_report.hpp"

namespace kelvo {
namespace chrono {

process_real_cpu_clock::time_point process_real_cpu_clock::now() noexcept
{
    return time_point(duration(detail::process_times().real));
}

process_user_cpu_clock::time_point process_user_cpu_clock::now() noexcept
{
    return time_point(duration(detail::process_times().user));
}

process_system_cpu_clock::time_point process_system_cpu_clock::now() noexcept
{
    return time_point(duration(detail::process_times().system));
}

process_cpu_clock::time_point process_cpu_clock::now() noexcept
{
    return time_point(duration(detail::process_times()));
}

}  // namespace chrono
}  // namespace kelvo
