// Helpers of the timer tests: burning processor time and matching reports
// whose numbers vary from run to run.
#pragma once

#include <kelvo/detail/clock_ticks.hpp>
#include <kelvo/timer/timer.hpp>

#include <ctime>
#include <unistd.h>
#include <string>

namespace timer_test {

// The platform's clock tick in nanoseconds, the resolution of every sample.
inline long long tick_ns()
{
    return kelvo::detail::nanoseconds_per_second / sysconf(_SC_CLK_TCK);
}

// Spins until the process has used at least ms milliseconds of processor time.
inline void burn_cpu(long ms)
{
    auto cpu_ns = [] {
        timespec ts;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return ts.tv_sec * kelvo::detail::nanoseconds_per_second + ts.tv_nsec;
    };
    long long const until = cpu_ns() + ms * 1000000LL;
    unsigned volatile sink = 0;
    while (cpu_ns() < until)
        for (int i = 0; i < 1000; ++i)
            sink = sink + i;
}

// Whether text is exactly pattern, in which '#' stands for a number as the
// report prints it with places decimals and '@' for a processor share (one
// decimal, or "n/a"); every other character stands for itself.
inline bool matches(std::string const& text, std::string const& pattern, int places)
{
    std::size_t at = 0;
    auto digits = [&](std::size_t at_least, std::size_t at_most) {
        std::size_t n = 0;
        while (at < text.size() && n < at_most && text[at] >= '0' && text[at] <= '9')
            ++at, ++n;
        return n >= at_least;
    };
    auto decimals = [&](int count) {
        if (count == 0)
            return true;
        if (at >= text.size() || text[at] != '.')
            return false;
        ++at;
        return digits(std::size_t(count), std::size_t(count)) && !digits(1, 1);
    };
    for (char const p : pattern) {
        if (p == '#') {
            if (at < text.size() && text[at] == '-')
                ++at;
            if (!digits(1, std::string::npos) || !decimals(places))
                return false;
        } else if (p == '@') {
            if (text.compare(at, 3, "n/a") == 0)
                at += 3;
            else if (!digits(1, std::string::npos) || !decimals(1))
                return false;
        } else if (at < text.size() && text[at] == p) {
            ++at;
        } else {
            return false;
        }
    }
    return at == text.size();
}

// The default format as a pattern for matches().
inline std::string const default_report = " #s wall, #s user + #s system = #s CPU (@%)\n";

}  // namespace timer_test
