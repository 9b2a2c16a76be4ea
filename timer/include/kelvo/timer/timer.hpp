// The CPU timer: wall, user and system time in nanoseconds, all three taken
// from one times() sample, so each has the resolution of one clock tick.
// format() and auto_cpu_timer pass std::string.
#pragma once

// format() returns std::string and auto_cpu_timer holds one: they exist once
// per string interface, the timer itself once.
#include <kelvo/string_abi.hpp>
#include <kelvo/timer/config.hpp>

#include <cstdint>
#include <iosfwd>
#include <string>

namespace kelvo {
namespace timer {

// A count of nanoseconds.
typedef std::int64_t nanosecond_type;

// A sample holds absolute readings, a measurement differences; -1 in every
// component marks a failed sample.
struct cpu_times {
    // Wall-clock time, user CPU time and system CPU time, in nanoseconds.
    // @{
    nanosecond_type wall;
    nanosecond_type user;
    nanosecond_type system;
    // @}

    // Sets all three to zero.
    void clear() noexcept { wall = user = system = 0; }
};

// Digits after the decimal point: 0 to 9; more counts as 9, negative as 6.
short const default_places = 6;

// One timer is used by one thread at a time; the times are the whole process's.
class cpu_timer {
public:
    cpu_timer() noexcept { start(); }

    // Whether stop() came last, after start() or resume().
    bool is_stopped() const noexcept { return stopped; }
    // Running: the time since the start (plus the time before a pause);
    // stopped: the measurement taken by stop().
    KELVO_TIMER_DECL cpu_times elapsed() const noexcept;

    // @{
    // format() of elapsed(), with the given format or the default one.
    std::string format(short places, std::string const& format) const;
    std::string format(short places = default_places) const;
    // @}

    // Restarts from zero, whether running or stopped.
    KELVO_TIMER_DECL void start() noexcept;
    // Does nothing when already stopped.
    KELVO_TIMER_DECL void stop() noexcept;
    // Continues a stopped timer without counting the pause; does nothing
    // when running.
    KELVO_TIMER_DECL void resume() noexcept;

private:
    cpu_times times;  // start sample while running, the measurement once stopped
    bool stopped;
};

}  // namespace timer
}  // namespace kelvo

KELVO_STRING_NAMESPACE_BEGIN(kelvo::timer)

// The report of times in the format language: %w wall, %u user, %s system,
// %t user + system (seconds), %p processor share in percent or "n/a"; every
// other character, a lone '%' included, is copied. Throws if the string
// stream fails.
KELVO_TIMER_DECL std::string format(cpu_times const& times, short places, std::string const& format);
// The same with " %ws wall, %us user + %ss system = %ts CPU (%p%)\n".
KELVO_TIMER_DECL std::string format(cpu_times const& times, short places = default_places);

// Reports on destruction, unless stopped before. The stream is not owned and
// must outlive the timer; timing starts when construction ends.
class auto_cpu_timer : public cpu_timer {
public:
    // To standard output.
    // @{
    KELVO_TIMER_DECL explicit auto_cpu_timer(short places = default_places);
    KELVO_TIMER_DECL auto_cpu_timer(short places, std::string const& format);
    KELVO_TIMER_DECL explicit auto_cpu_timer(std::string const& format);
    // @}
    // To os, with the default format.
    KELVO_TIMER_DECL auto_cpu_timer(std::ostream& os, short places = default_places);
    // To os, with the given format: built from the members above, so it needs
    // nothing beyond them from the library.
    auto_cpu_timer(std::ostream& os, short decimal_places, std::string const& format)
        : places(decimal_places), stream(&os), report_format(format)
    {
        start();
    }
    // To os, with the given format and the default number of places.
    auto_cpu_timer(std::ostream& os, std::string const& format) : auto_cpu_timer(os, default_places, format) {}

    // Stops and reports unless already stopped; a failing report is dropped.
    KELVO_TIMER_DECL ~auto_cpu_timer();

    // Writes the report of elapsed() now; a running timer keeps running.
    // Failures are the stream's and pass through.
    KELVO_TIMER_DECL void report();

private:
    short places;
    std::ostream* stream;
    std::string report_format;
};

KELVO_STRING_NAMESPACE_END

namespace kelvo {
namespace timer {

inline std::string cpu_timer::format(short places, std::string const& format) const
{
    return timer::format(elapsed(), places, format);
}

inline std::string cpu_timer::format(short places) const
{
    return timer::format(elapsed(), places);
}

}  // namespace timer
}  // namespace kelvo
