// cpu_timer: one times() sample per reading; the tick factor is computed once
// for the process, whichever string interface its callers use.
#include "kelvo/timer/timer.hpp"

#include <kelvo/detail/clock_ticks.hpp>

#include <sys/times.h>
#include <unistd.h>

namespace kelvo {
namespace timer {
namespace {

// Nanoseconds per clock tick, or -1 when the platform's tick rate gives no
// usable whole number of them (the rate is 0, negative or above 10^9).
nanosecond_type tick_factor() noexcept
{
    nanosecond_type const factor = kelvo::detail::tick_factor(::sysconf(_SC_CLK_TCK));
    return factor == 0 ? -1 : factor;
}

void get_cpu_times(cpu_times& current) noexcept
{
    static nanosecond_type const factor = tick_factor();
    struct tms tm;
    clock_t const now = factor == -1 ? clock_t(-1) : ::times(&tm);
    if (now == clock_t(-1)) {
        current.wall = current.user = current.system = -1;
        return;
    }
    current.wall = nanosecond_type(now) * factor;
    current.user = (nanosecond_type(tm.tms_utime) + tm.tms_cutime) * factor;
    current.system = (nanosecond_type(tm.tms_stime) + tm.tms_cstime) * factor;
}

cpu_times difference(cpu_times const& later, cpu_times const& earlier) noexcept
{
    return {later.wall - earlier.wall, later.user - earlier.user, later.system - earlier.system};
}

}  // namespace
cpu_times cpu_timer::elapsed() const noexcept
{
    if (is_stopped())
        return times;
    cpu_times current;
    get_cpu_times(current);
    return difference(current, times);
}

void cpu_timer::start() noexcept
{
    stopped = false;
    get_cpu_times(times);
}

void cpu_timer::stop() noexcept
{
    if (is_stopped())
        return;
    stopped = true;
    cpu_times current;
    get_cpu_times(current);
    times = difference(current, times);
}

void cpu_timer::resume() noexcept
{
    if (!is_stopped())
        return;
    cpu_times const before = times;
    start();
    times = difference(times, before);
}

}  // namespace timer
}  // namespace kelvo
