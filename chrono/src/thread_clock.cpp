// thread_clock: CLOCK_THREAD_CPUTIME_ID, the calling thread's processor time.
#include <kelvo/chrono/thread_clock.hpp>

#include "clock_report.hpp"

namespace kelvo {
namespace chrono {

thread_clock::time_point thread_clock::now() noexcept
{
    return detail::clock_now<thread_clock>(CLOCK_THREAD_CPUTIME_ID);
}

}  // namespace chrono
}  // namespace kelvo
