// system_clock and steady_clock: CLOCK_REALTIME and CLOCK_MONOTONIC as
// nanosecond counts.
#include <kelvo/chrono/system_clocks.hpp>

#include "clock_report.hpp"

#include <cstdint>

namespace kelvo {
namespace chrono {

system_clock::time_point system_clock::now() noexcept
{
    return detail::clock_now<system_clock>(CLOCK_REALTIME);
}

std::time_t system_clock::to_time_t(time_point const& t) noexcept
{
    // C++ division truncates toward zero, which is what time_t wants here.
    return std::time_t(t.time_since_epoch().count() / kelvo::detail::nanoseconds_per_second);
}

system_clock::time_point system_clock::from_time_t(std::time_t t) noexcept
{
    // Out of range (about 292 years from the epoch) the count wraps, as the
    // machine's multiplication does, instead of being undefined.
    return time_point(duration(std::int64_t(std::uint64_t(t) * std::uint64_t(kelvo::detail::nanoseconds_per_second))));
}

steady_clock::time_point steady_clock::now() noexcept
{
    return detail::clock_now<steady_clock>(CLOCK_MONOTONIC);
}

}  // namespace chrono
}  // namespace kelvo
