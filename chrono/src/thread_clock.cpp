// thread_clock: CLOCK_THREAD_CPUTIME_ID, the calling thread's processor time.
#include <kelvo/chrono/thread_clock.hpp>

#include "clock_report.hpp"

namespace kelvo {
namespace chrono {
KELVO_STRING_ABI_BEGIN

thread_clock::time_point thread_clock::now() noexcept
{
    return detail::clock_now<thread_clock>(CLOCK_THREAD_CPUTIME_ID);
}

thread_clock::time_point thread_clock::now(system::error_code& ec)
{
    return detail::clock_now<thread_clock>(CLOCK_THREAD_CPUTIME_ID, ec, "chrono::thread_clock");
}

KELVO_STRING_ABI_END
}  // namespace chrono
}  // namespace kelvo
