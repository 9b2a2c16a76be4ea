// The report format language through kelvo::timer::format: each directive,
// clamping of places, the "n/a" threshold and characters copied literally.
#include "timer_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>

using kelvo::timer::cpu_times;
using kelvo::timer::format;

namespace {

cpu_times const typical{1500000000, 1200000000, 300000000};
cpu_times const half_busy{2000000000, 750000000, 250000000};

}  // namespace

TEST(TimerFormat, DefaultFormat)
{
    std::string const want = " 1.500000s wall, 1.200000s user + 0.300000s system = 1.500000s CPU (100.0%)\n";
    EXPECT_EQ(format(typical, 6), want);
    EXPECT_EQ(format(typical), want);
    EXPECT_EQ(format(half_busy, 2), " 2.00s wall, 0.75s user + 0.25s system = 1.00s CPU (50.0%)\n");
}

TEST(TimerFormat, Language)
{
    struct {
        cpu_times times;
        short places;
        char const* fmt;
        char const* want;
    } const cases[] = {
        // each directive
        {typical, 3, "%w", "1.500"},
        {typical, 3, "%u", "1.200"},
        {typical, 3, "%s", "0.300"},
        {typical, 3, "%t", "1.500"},
        {half_busy, 3, "%p", "50.0"},
        {{1000000000, 1, 2}, 9, "%t", "0.000000003"},
        // places: above 9 is 9, negative is 6; %p is always one decimal and
        // the places come back after it
        {typical, 10, "%w", "1.500000000"},
        {typical, 32767, "%w", "1.500000000"},
        {typical, -1, "%w", "1.500000"},
        {typical, 1, "%u", "1.2"},
        {typical, 0, "%s", "0"},
        {half_busy, 2, "%p|%w", "50.0|2.00"},
        // "n/a" unless both wall and total are above 0.001 s
        {{999999, 600000000, 0}, 1, "%p", "n/a"},
        {{1500000000, 500000, 499999}, 1, "%p", "n/a"},
        {{0, 0, 0}, 1, "%p", "n/a"},
        {{1000001, 600000, 400001}, 1, "%p", "100.0"},
        // Exactly 1 ms as a double lies just above the extended-precision
        // 0.001 the share is compared with, so it is not "n/a".
        {{1000000, 600000, 400000}, 1, "%p", "100.0"},
        // user + system beyond the 64-bit range is summed exactly
        {{1, INT64_MAX, INT64_MAX}, 0, "%t", "18446744074"},
        {{1, INT64_MIN, INT64_MIN}, 0, "%t", "-18446744074"},
        {{INT64_MAX, INT64_MAX, INT64_MAX}, 1, "%p", "200.0"},
        // a failed sample prints as computed
        {{-1, -1, -1}, 9, "%w %t %p", "-0.000000001 -0.000000002 n/a"},
        // everything else is copied
        {typical, 3, "%x", "%x"},
        {typical, 3, "%W", "%W"},
        {typical, 3, "100%", "100%"},
        {typical, 3, "%", "%"},
        {typical, 3, "%%", "%%"},
        {typical, 3, "%%w", "%1.500"},
        {typical, 3, "%w%", "1.500%"},
        {typical, 3, "", ""},
        {typical, 3, "wall=%w, user=%u.", "wall=1.500, user=1.200."},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.fmt << "\" places " << c.places << " wall " << c.times.wall
                                        << " user " << c.times.user << " system " << c.times.system);
        EXPECT_EQ(format(c.times, c.places, c.fmt), c.want);
    }
}

TEST(TimerFormat, EmbeddedNulIsCopiedLikeAnyCharacter)
{
    std::string const fmt("%\0w%w", 5);
    EXPECT_EQ(format(typical, 1, fmt), std::string("%\0w1.5", 6));
}

TEST(TimerFormat, MemberFormatReportsTheTimersMeasurement)
{
    kelvo::timer::cpu_timer t;
    t.stop();
    EXPECT_EQ(t.format(4, "%w|%u"), format(t.elapsed(), 4, "%w|%u"));
    EXPECT_TRUE(timer_test::matches(t.format(), timer_test::default_report, 6)) << t.format();
}
