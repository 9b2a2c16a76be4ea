// The reporting routine every clock uses, driven where the exported clocks
// cannot go: a clock id the platform rejects, a failing times(), tick rates
// without a usable factor, and the throwing sentinel on those failures.
#include "clock_report.hpp"

#include <kelvo_testing/errno.hpp>
#include <kelvo_testing/strerror_text.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

namespace detail = kelvo::chrono::detail;
using kelvo::system::error_code;
using kelvo::system::system_category;
using kelvo::system::system_error;

clockid_t const bad_clock = clockid_t(-1);  // rejected with EINVAL

using kelvo_testing::strerror_text;

TEST(ClockReport, FailureIsStoredAndTheEpochReturned)
{
    error_code ec;
    EXPECT_EQ(detail::read_clock(bad_clock, ec, "chrono::test_clock"), 0);
    EXPECT_EQ(ec, error_code(EINVAL, system_category()));
    EXPECT_EQ(&ec.category(), &system_category());
    EXPECT_EQ(ec.state(), kelvo::system::detail::code_state_own | kelvo::system::detail::code_failed_bit);
    EXPECT_EQ(detail::read_clock(bad_clock), 0);

    // The next good reading resets it.
    EXPECT_GT(detail::read_clock(CLOCK_MONOTONIC, ec, "chrono::test_clock"), 0);
    EXPECT_EQ(ec.state(), kelvo::system::detail::code_state_empty);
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
        {100, 10000000}, {1, 1000000000}, {1000, 1000000}, {1000000000, 1},
        {3, 333333333},  {1000000001, 0}, {0, 0},          {-100, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(kelvo::detail::tick_factor(c.rate), c.factor);
    }
}

// Stand-ins for the platform: a fixed tick rate, and a times() that fails
// with a given errno.
template <long Rate>
long rate() noexcept
{
    return Rate;
}

template <int Errno>
clock_t failing_times(tms*) noexcept
{
    errno = Errno;
    return clock_t(-1);
}

template <long Rate>
constexpr detail::tick_source ticks_at{detail::platform_times, rate<Rate>};

TEST(ProcessTimes, UnusableFactorFailsEveryForm)
{
    // At 100 ticks a second every reading is a multiple of 10 ms.
    kelvo::chrono::process_cpu_triple const t = detail::process_times(ticks_at<100>);
    EXPECT_GT(t.real, 0);
    for (std::int64_t v : {t.real, t.user, t.system})
        EXPECT_EQ(v % 10000000, 0);

    auto const& too_fast = ticks_at<2000000000>;
    EXPECT_EQ(detail::process_times(too_fast), kelvo::chrono::process_cpu_triple());

    // errno 0 would read as success: the failure is reported as EINVAL...
    error_code ec;
    auto const r = kelvo_testing::call_with_errno([&] { return detail::process_times(ec, "p", too_fast); });
    EXPECT_EQ(r.value, kelvo::chrono::process_cpu_triple());
    EXPECT_EQ(ec, error_code(EINVAL, system_category()));
    EXPECT_TRUE(ec.failed());

    // ...and an error errno already holds is the one reported.
    errno = ENOENT;
    detail::process_times(ec, "p", ticks_at<0>);
    EXPECT_EQ(ec, error_code(ENOENT, system_category()));

    errno = 0;
    try {
        detail::process_times(kelvo::throwing_code(), "chrono::process_clock", ticks_at<-1>);
        ADD_FAILURE() << "no exception";
    } catch (system_error const& e) {
        EXPECT_EQ(std::string(e.what()),
                  "chrono::process_clock: " + strerror_text(EINVAL) + " [system:" + std::to_string(EINVAL) + "]");
    }

    // A good reading resets the code.
    EXPECT_GT(detail::process_times(ec, "p").real, 0);
    EXPECT_EQ(ec.state(), kelvo::system::detail::code_state_empty);
}

// The tick rate is asked only once times() has succeeded.
int rate_calls = 0;
long counted_rate() noexcept
{
    ++rate_calls;
    return 100;
}

TEST(ProcessTimes, FailedTimesIsReportedBeforeTheRateIsAsked)
{
    struct {
        char const* label;
        detail::tick_source source;
        int want;
    } const cases[] = {
        {"errno of times()", {failing_times<EFAULT>, counted_rate}, EFAULT},
        {"times() failed without errno", {failing_times<0>, counted_rate}, EINVAL},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        rate_calls = 0;
        error_code ec;
        EXPECT_EQ(detail::process_times(ec, "p", c.source), kelvo::chrono::process_cpu_triple());
        EXPECT_EQ(ec, error_code(c.want, system_category()));
        EXPECT_TRUE(ec.failed());
        EXPECT_EQ(detail::process_times(c.source), kelvo::chrono::process_cpu_triple());
        EXPECT_THROW(detail::process_times(kelvo::throwing_code(), "p", c.source), system_error);
        EXPECT_EQ(rate_calls, 0);
    }
}

}  // namespace
