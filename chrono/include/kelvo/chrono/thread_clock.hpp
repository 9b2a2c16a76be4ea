// Processor time of the calling thread, in nanoseconds since the thread
// started; it advances only while the thread runs.
#pragma once

#include <kelvo/chrono/config.hpp>
#include <kelvo/chrono/duration.hpp>
#include <kelvo/system/error_code.hpp>

namespace kelvo {
namespace chrono {

// Steady within one thread.
class KELVO_CHRONO_DECL thread_clock : public detail::nanosecond_clock<thread_clock, true> {
public:
    // @{
    // As system_clock::now: the calling thread's CPU time, CLOCK_THREAD_CPUTIME_ID.
    static time_point now() noexcept;
    static time_point now(system::error_code& ec);
    // @}
};

}  // namespace chrono
}  // namespace kelvo
