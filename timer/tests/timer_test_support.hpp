// Helpers of the timer tests: burning processor time and matching reports.
#pragma once

#include <kelvo/timer/timer.hpp>

#include <ctime>
#include <regex>
#include <string>

namespace timer_test {

// Spins until the process has used at least ms milliseconds of processor time.
inline void burn_cpu(long ms)
{
    auto cpu_ns = [] {
        timespec ts;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return ts.tv_sec * 1000000000LL + ts.tv_nsec;
    };
    long long const until = cpu_ns() + ms * 1000000LL;
    volatile unsigned sink = 0;
    while (cpu_ns() < until)
        for (int i = 0; i < 1000; ++i)
            sink = sink + i;
}

// A number as the report prints it with the given decimals.
inline std::string number(int places)
{
    return "-?[0-9]+" + (places == 0 ? std::string() : "\\.[0-9]{" + std::to_string(places) + "}");
}

// The whole of one default-format report.
inline std::string default_report(int places)
{
    std::string const n = number(places);
    return " " + n + "s wall, " + n + "s user \\+ " + n + "s system = " + n + "s CPU \\((n/a|[0-9]+\\.[0-9])%\\)\n";
}

// Whether text is exactly one or more back-to-back copies of pattern.
inline bool repeats(std::string const& text, std::string const& pattern, int times)
{
    std::string whole;
    for (int i = 0; i < times; ++i)
        whole += "(" + pattern + ")";
    return std::regex_match(text, std::regex(whole));
}

}  // namespace timer_test
