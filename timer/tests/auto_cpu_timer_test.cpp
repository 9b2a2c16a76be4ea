// auto_cpu_timer: exactly one report per unstopped scope, the constructors'
// streams, formats and places, and the caller's stream state kept intact.
#include "timer_test_support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <streambuf>

using kelvo::timer::auto_cpu_timer;
using timer_test::default_report;
using timer_test::matches;

namespace {

// Sends std::cout into a string for the life of the object.
class capture_cout {
public:
    capture_cout() : saved(std::cout.rdbuf(text.rdbuf())) {}
    ~capture_cout() { std::cout.rdbuf(saved); }
    std::string str() const { return text.str(); }

private:
    std::ostringstream text;
    std::streambuf* saved;
};

// Refuses every character, so a stream over it goes bad on the first write.
class refusing_buffer : public std::streambuf {
protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
};

}  // namespace

TEST(AutoCpuTimer, ReportsExactlyOnceWhenTheScopeEnds)
{
    std::ostringstream out;
    {
        auto_cpu_timer t(out, 3);
        EXPECT_FALSE(t.is_stopped());
        EXPECT_EQ(out.str(), "");
    }
    EXPECT_TRUE(matches(out.str(), default_report, 3)) << out.str();
}

TEST(AutoCpuTimer, StopBeforeTheEndSuppressesTheReport)
{
    std::ostringstream out;
    {
        auto_cpu_timer t(out);
        t.stop();
    }
    EXPECT_EQ(out.str(), "");
}

TEST(AutoCpuTimer, ReportOnARunningTimerIsIntermediate)
{
    std::ostringstream out;
    {
        auto_cpu_timer t(out, 2, "[%w]");
        t.report();
        EXPECT_FALSE(t.is_stopped());
        EXPECT_TRUE(matches(out.str(), "[#]", 2)) << out.str();
    }
    EXPECT_TRUE(matches(out.str(), "[#][#]", 2)) << out.str();
}

TEST(AutoCpuTimer, ReportOnAStoppedTimerPrintsItsMeasurementOnly)
{
    std::ostringstream out;
    {
        auto_cpu_timer t(out, "<%t>");
        timer_test::burn_cpu(20);
        t.stop();
        t.report();
        EXPECT_EQ(out.str(), "<" + t.format(6, "%t") + ">");
    }
    EXPECT_TRUE(matches(out.str(), "<#>", 6)) << out.str();
}

TEST(AutoCpuTimer, ConstructorsChooseStreamFormatAndPlaces)
{
    struct {
        char const* label;
        std::function<void()> scope;
        std::string want;
        int places;
    } const cases[] = {
        {"()", [] { auto_cpu_timer t; }, default_report, 6},
        {"(short)", [] { auto_cpu_timer t(2); }, default_report, 2},
        {"(short) clamped", [] { auto_cpu_timer t(12); }, default_report, 9},
        {"(short, format)", [] { auto_cpu_timer t(1, "<%u>"); }, "<#>", 1},
        {"(format)", [] { auto_cpu_timer t(std::string("<%s>")); }, "<#>", 6},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        std::string printed;
        {
            capture_cout const capture;
            c.scope();
            printed = capture.str();
        }
        EXPECT_TRUE(matches(printed, c.want, c.places)) << printed;
    }
}

TEST(AutoCpuTimer, StreamFlagsAndPrecisionAreRestored)
{
    std::ostringstream out;
    out << std::scientific << std::uppercase;
    out.precision(3);
    auto const flags = out.flags();
    {
        auto_cpu_timer t(out, 4, "%w %p;");
        t.report();
        EXPECT_EQ(out.flags(), flags);
        EXPECT_EQ(out.precision(), 3);
    }
    EXPECT_EQ(out.flags(), flags);
    EXPECT_EQ(out.precision(), 3);
    // Fixed notation inside the report, whatever the stream had.
    EXPECT_TRUE(matches(out.str(), "# @;# @;", 4)) << out.str();
    out << ' ' << 1.5;
    EXPECT_EQ(out.str().substr(out.str().size() - 10), " 1.500E+00");
}

TEST(AutoCpuTimer, FailingStreamThrowsFromReportButNotFromTheDestructor)
{
    refusing_buffer refusing;
    std::ostream out(&refusing);
    out.exceptions(std::ios_base::badbit);
    out << std::scientific;
    out.precision(2);
    auto const flags = out.flags();
    {
        auto_cpu_timer t(out, 5, "%w");
        EXPECT_THROW(t.report(), std::exception);
        // the stream state is put back when the exception leaves the report
        EXPECT_EQ(out.flags(), flags);
        EXPECT_EQ(out.precision(), 2);
        out.clear();
        // leaving the scope reports into the failing stream again: a throwing
        // destructor would end the program here
    }
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(out.flags(), flags);
}
