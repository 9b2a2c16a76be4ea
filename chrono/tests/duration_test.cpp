// Header-level durations and time points: the standard library's conversion
// rules, mixed arithmetic, comparisons, std::chrono round trips, and the
// process clock's triple as a count.
#include <kelvo/chrono/chrono.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <type_traits>

namespace {

namespace kc = kelvo::chrono;

// The static_asserts check at compile time, so a conversion rule that changes breaks the build
// before any test runs.
TEST(Duration, ConversionFollowsTheStandardRules)
{
    // Lossless conversions are implicit, lossy ones need duration_cast.
    static_assert(std::is_convertible<kc::seconds, kc::nanoseconds>::value, "");
    static_assert(!std::is_convertible<kc::nanoseconds, kc::seconds>::value, "");
    // A floating-point count can hold fractions of a second, so this direction is implicit even
    // though the unit is coarser.
    static_assert(std::is_convertible<kc::nanoseconds, kc::duration<double>>::value, "");
    // Even an explicit construction is refused, because an integer count would silently drop the
    // fraction.
    static_assert(!std::is_constructible<kc::seconds, double>::value, "");

    EXPECT_EQ(kc::nanoseconds(kc::seconds(3)).count(), 3000000000);
    EXPECT_EQ(kc::milliseconds(kc::minutes(2)).count(), 120000);
    struct {
        std::int64_t ns;
        std::int64_t ms;
    } const cases[] = {{1999999, 1}, {-1999999, -1}, {0, 0}, {1000000, 1}};  // truncates toward zero
    for (auto const& c : cases) {
        SCOPED_TRACE(c.ns);
        // -1999999 ns gives -1 ms; rounding down would give -2, so the negative row tells the two
        // apart.
        EXPECT_EQ(kc::duration_cast<kc::milliseconds>(kc::nanoseconds(c.ns)).count(), c.ms);
    }
    EXPECT_DOUBLE_EQ(kc::duration<double>(kc::milliseconds(1500)).count(), 1.5);
}

TEST(Duration, MixedArithmeticAndComparison)
{
    auto const sum = kc::seconds(1) + kc::milliseconds(5);
    // The const in the expected type comes from the declaration of sum, since decltype of a
    // variable keeps it.
    static_assert(std::is_same<decltype(sum), kc::milliseconds const>::value, "common type is the finer unit");
    EXPECT_EQ(sum.count(), 1005);
    EXPECT_EQ((kc::seconds(1) - kc::milliseconds(5)).count(), 995);
    EXPECT_EQ((kc::milliseconds(7) * 3).count(), 21);
    EXPECT_EQ((2 * kc::milliseconds(7)).count(), 14);
    EXPECT_EQ((kc::milliseconds(7) / 2).count(), 3);
    // Dividing two durations gives a plain number, not a duration: both sides become milliseconds,
    // and 3000 / 500 is 6.
    EXPECT_EQ(kc::seconds(3) / kc::milliseconds(500), 6);
    // A remainder may be taken by another duration or, as in the next check, by a bare count in
    // the left side's own unit.
    EXPECT_EQ((kc::milliseconds(1700) % kc::seconds(1)).count(), 700);
    EXPECT_EQ((kc::milliseconds(1700) % 1000).count(), 700);
    EXPECT_EQ(kc::seconds(1), kc::milliseconds(1000));
    EXPECT_LT(kc::milliseconds(999), kc::seconds(1));
    EXPECT_GT(kc::minutes(1), kc::seconds(59));
    EXPECT_LE(-kc::seconds(1), kc::nanoseconds::zero());
    // The steps build on one another: 5 + 3 - 1 is 7, doubled is 14, and the increment makes 15.
    kc::nanoseconds d(5);
    d += kc::nanoseconds(3);
    d -= kc::nanoseconds(1);
    d *= 2;
    ++d;
    EXPECT_EQ(d.count(), 15);
    EXPECT_EQ(kc::nanoseconds::max().count(), INT64_MAX);
    EXPECT_EQ(kc::nanoseconds().count(), 0);  // value-initialised
}

TEST(Duration, StdChronoRoundTrip)
{
    // Each initialisation here relies on an implicit conversion between the libraries; the later
    // two also change the unit, so 4 us arrives as 4000 ns.
    std::chrono::nanoseconds const s = kc::nanoseconds(123);
    EXPECT_EQ(s.count(), 123);
    kc::nanoseconds const back = std::chrono::microseconds(4);
    EXPECT_EQ(back.count(), 4000);
    kc::milliseconds const from_std = std::chrono::seconds(2);
    EXPECT_EQ(from_std.count(), 2000);
}

TEST(TimePoint, ArithmeticAndCasts)
{
    using tp = kc::steady_clock::time_point;
    // A const object without an initialiser compiles only if its type supplies its own default,
    // here the zero epoch.
    tp const epoch;
    EXPECT_EQ(epoch.time_since_epoch().count(), 0);
    tp const t = epoch + kc::seconds(2);
    EXPECT_EQ((t - epoch).count(), 2000000000);
    EXPECT_EQ((t - kc::milliseconds(500)).time_since_epoch().count(), 1500000000);
    EXPECT_EQ((kc::seconds(1) + t).time_since_epoch(), kc::seconds(3));
    EXPECT_LT(epoch, t);
    EXPECT_NE(epoch, t);
    tp u = t;
    u -= kc::seconds(2);
    EXPECT_EQ(u, epoch);
    // The cast changes the unit of the time point as well as its value: 2700 ms is cut to a count
    // of 2 in seconds.
    auto const whole = kc::time_point_cast<kc::seconds>(epoch + kc::milliseconds(2700));
    EXPECT_EQ(whole.time_since_epoch().count(), 2);
    tp const widened = whole;  // seconds to nanoseconds is lossless
    EXPECT_EQ(widened.time_since_epoch().count(), 2000000000);

    auto const std_tp = kc::to_std(t);
    static_assert(std::is_same<decltype(std_tp)::clock, std::chrono::steady_clock>::value, "");
    EXPECT_EQ(std_tp.time_since_epoch().count(), 2000000000);
    EXPECT_EQ(kc::from_std<kc::steady_clock>(std_tp), t);
}

TEST(ProcessCpuTriple, MemberwiseArithmeticAndPartialOrder)
{
    using kc::process_cpu_triple;
    process_cpu_triple const a(30, 20, 10), b(3, 2, 1);
    EXPECT_EQ(a + b, process_cpu_triple(33, 22, 11));
    EXPECT_EQ(a - b, process_cpu_triple(27, 18, 9));
    // Division also goes member by member, 30/3, 20/2 and 10/1, and yields a triple rather than
    // one ratio.
    EXPECT_EQ(a / b, process_cpu_triple(10, 10, 10));
    EXPECT_TRUE(b < a);
    EXPECT_FALSE(a < a);
    EXPECT_TRUE(a <= a);
    // The first and third members are smaller but 5 exceeds 4, so a false result from < does not
    // imply >=, and sorting by it would be unreliable.
    EXPECT_FALSE(process_cpu_triple(1, 5, 1) < process_cpu_triple(2, 4, 2));  // neither is smaller
    EXPECT_FALSE(process_cpu_triple(2, 4, 2) < process_cpu_triple(1, 5, 1));

    using d = kc::process_cpu_clock::duration;
    EXPECT_EQ(d::zero().count(), process_cpu_triple());
    // t0 is left at the epoch, so subtracting it must return exactly the triple t1 was built from.
    kc::process_cpu_clock::time_point const t0, t1{d(a)};
    EXPECT_EQ((t1 - t0).count(), a);
    // The cast has to scale a class-type count, dividing each member by 1000000.
    auto const ms = kc::duration_cast<kc::duration<process_cpu_triple, std::milli>>(
        d(process_cpu_triple(3000000, 2000000, 1000000)));
    EXPECT_EQ(ms.count(), process_cpu_triple(3, 2, 1));

    std::ostringstream out;
    out << a;
    // Three different values make a swapped member visible in the text.
    EXPECT_EQ(out.str(), "{30;20;10}");
}

}  // namespace
