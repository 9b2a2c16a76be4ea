// Processor time of the calling thread, in nanoseconds since the thread
// started; it advances only while the thread runs.
#pragma once

#include <kelvo/chrono/config.hpp>
#include <kelvo/chrono/duration.hpp>
#include <kelvo/system/error_code.hpp>

namespace kelvo {
namespace chrono {

class KELVO_CHRONO_DECL thread_clock {
public:
    using duration = nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = chrono::time_point<thread_clock>;
    static constexpr bool is_steady = true;  // within one thread

    static time_point now() noexcept;
    static time_point now(system::error_code& ec);
};

}  // namespace chrono
}  // namespace kelvo
