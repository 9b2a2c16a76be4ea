// The reporting routine every clock uses, driven where the exported clocks
// cannot go: a clock id the platform rejects, tick rates without a usable
// factor, and the throwing sentinel on those failures.
#include "clock_report.hpp"

#include <kelvo_testing/errno.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

namespace detail = kelvo::chrono::detail;
using kelvo::system::error_code;
using kelvo::system::system_category;
using kelvo::system::system_error;

clockid_t const bad_clock = clockid_t(-1);  // rejected with EINVAL

std::string strerror_text(int ev)
{
    char buffer[128];
    return strerror_r(ev, buffer, sizeof buffer);
}

TEST(ClockReport, FailureIsStoredAndTheEpochReturned)
{
    error_code ec;
    EXPECT_EQ(detail::read_clock(bad_clock, ec, "chrono::test_clock"), 0);
    EXPECT_EQ(ec, error_code(EINVAL, system_category()));
    EXPECT_EQ(&ec.category(), &system_category());
    EXPECT_EQ(ec.state(), 3u);
    EXPECT_EQ(detail::read_clock(bad_clock), 0);

    // The next good reading resets it.
    EXPECT_GT(detail::read_clock(CLOCK_MONOTONIC, ec, "chrono::test_clock"), 0);
    EXPECT_EQ(ec.state(), 0u);
}

TEST(ClockReport, SentinelThrowsTheComposedMessage)
{
    try {
        detail::read_clock(bad_clock, kelvo::throwing_code(), "chrono::steady_clock");
        ADD_FAILURE() << "no exception";
    } catch (kelvo::wrapexcept<system_error> const& e) {
        EXPECT_EQ(std::string(e.what()),
                  "chrono::steady_clock: " + strerror_text(EINVAL) + " [system:" + std::to_string(EINVAL) + "]");
        EXPECT_EQ(e.code(), error_code(EINVAL, system_category()));
        EXPECT_EQ(e.throw_line(), -1);
    }
    // On success the sentinel is left alone (it is not even readable).
    EXPECT_GT(detail::read_clock(CLOCK_REALTIME, kelvo::throwing_code(), "x"), 0);
}

TEST(TickFactor, UsableOnlyForRatesUpToOneGigahertz)
{
    struct {
        long rate;
        std::int64_t factor;
    } const cases[] = {
        {100, 10000000}, {1, 1000000000}, {1000, 1000000}, {1000000000, 1}, {3, 333333333},
        {1000000001, 0}, {0, 0},          {-100, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(detail::tick_factor(c.rate), c.factor);
    }
}

TEST(ProcessTimes, UnusableFactorFailsEveryForm)
{
    // At 100 ticks a second every reading is a multiple of 10 ms.
    kelvo::chrono::process_cpu_triple const t = detail::process_times(100);
    EXPECT_GT(t.real, 0);
    for (std::int64_t v : {t.real, t.user, t.system})
        EXPECT_EQ(v % 10000000, 0);

    long const too_fast = 2000000000;
    EXPECT_EQ(detail::process_times(too_fast), kelvo::chrono::process_cpu_triple());

    // errno 0 would read as success: the failure is reported as EINVAL...
    error_code ec;
    auto const r = kelvo_testing::call_with_errno([&] { return detail::process_times(too_fast, ec, "p"); });
    EXPECT_EQ(r.value, kelvo::chrono::process_cpu_triple());
    EXPECT_EQ(ec, error_code(EINVAL, system_category()));
    EXPECT_TRUE(ec.failed());

    // ...and an error errno already holds is the one reported.
    errno = ENOENT;
    detail::process_times(0, ec, "p");
    EXPECT_EQ(ec, error_code(ENOENT, system_category()));

    errno = 0;
    try {
        detail::process_times(-1, kelvo::throwing_code(), "chrono::process_clock");
        ADD_FAILURE() << "no exception";
    } catch (system_error const& e) {
        EXPECT_EQ(std::string(e.what()),
                  "chrono::process_clock: " + strerror_text(EINVAL) + " [system:" + std::to_string(EINVAL) + "]");
    }

    // A good reading resets the code.
    EXPECT_GT(detail::process_times(detail::tick_rate(), ec, "p").real, 0);
    EXPECT_EQ(ec.state(), 0u);
}

}  // namespace
