// The report format language and auto_cpu_timer's report and destructor,
// once per string interface.
#include "kelvo/timer/timer.hpp"

#include "default_format.hpp"

#include <kelvo/detail/clock_ticks.hpp>

#include <ios>
#include <ostream>
#include <sstream>

KELVO_STRING_NAMESPACE_BEGIN(kelvo::timer)
namespace {

std::string const default_fmt(detail::default_format_text);

// Puts the caller's flags and precision back however the report ends.
class stream_state_saver {
public:
    explicit stream_state_saver(std::ostream& os) : os(os), flags(os.flags()), precision(os.precision()) {}
    ~stream_state_saver()
    {
        os.flags(flags);
        os.precision(precision);
    }
    stream_state_saver(stream_state_saver const&) = delete;
    stream_state_saver& operator=(stream_state_saver const&) = delete;

private:
    std::ostream& os;
    std::ios_base::fmtflags flags;
    std::streamsize precision;
};

void show_time(cpu_times const& times, std::ostream& os, std::string const& fmt, short places)
{
    if (places > 9)
        places = 9;
    else if (places < 0)
        places = default_places;

    stream_state_saver const saver(os);
    os.setf(std::ios_base::fixed, std::ios_base::floatfield);
    os.precision(places);

    constexpr double one_second = double(kelvo::detail::nanoseconds_per_second);  // in nanoseconds
    double const wall_sec = times.wall / one_second;
    // Summed in 128 bits: two 64-bit counts may add up beyond the 64-bit range.
    double const total_sec = static_cast<double>(static_cast<__int128>(times.user) + times.system) / one_second;

    for (std::string::size_type i = 0; i < fmt.size(); ++i) {
        if (fmt[i] == '%' && i + 1 < fmt.size()) {
            bool directive = true;
            switch (fmt[i + 1]) {
            case 'w':
                os << wall_sec;
                break;
            case 'u':
                os << times.user / one_second;
                break;
            case 's':
                os << times.system / one_second;
                break;
            case 't':
                os << total_sec;
                break;
            case 'p':
                os.precision(1);
                // Against the extended-precision 0.001, so a double of exactly
                // one millisecond (which lies just above it) still counts.
                if (static_cast<long double>(wall_sec) > 0.001L && static_cast<long double>(total_sec) > 0.001L)
                    os << (total_sec / wall_sec) * 100.0;
                else
                    os << "n/a";
                os.precision(places);
                break;
            default:
                directive = false;
                break;
            }
            if (directive) {
                ++i;
                continue;
            }
        }
        os << fmt[i];
    }
}

}  // namespace

std::string format(cpu_times const& times, short places, std::string const& format)
{
    std::ostringstream out;
    out.exceptions(std::ios_base::badbit | std::ios_base::failbit);
    show_time(times, out, format, places);
    return out.str();
}

std::string format(cpu_times const& times, short places)
{
    return format(times, places, default_fmt);
}

auto_cpu_timer::~auto_cpu_timer()
{
    if (is_stopped())
        return;
    stop();
    try {
        report();
    } catch (...) {
        // A destructor has nowhere to send a failing report.
    }
}

void auto_cpu_timer::report()
{
    show_time(elapsed(), *stream, report_format, places);
}

KELVO_STRING_NAMESPACE_END
