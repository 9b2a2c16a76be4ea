// Every interval of the accuracy plan in each library, held to its bound;
// the measured maxima are printed.
#include "accuracy.hpp"

#include <kelvo_testing/floating_types.hpp>

#include <gtest/gtest.h>

#include <cstdio>

using namespace accuracy;

namespace {

// Enough arguments per interval to find each interval's worst cases while
// the whole plan, all precisions, stays within a few seconds.
constexpr std::size_t arguments_per_interval = 1000;

}  // namespace

template <class T>
class Accuracy : public ::testing::Test {};
TYPED_TEST_SUITE(Accuracy, kelvo_testing::floating_types);

TYPED_TEST(Accuracy, WithinTheBoundOfEveryInterval)
{
    using T = TypeParam;
    for (interval const& i : plan_for<T>()) {
        SCOPED_TRACE(::testing::Message() << name(i.f) << " " << i.label);
        auto const stats = measure<T>(i, arguments_per_interval, false);
        std::printf("%-6s %-11s %-26s %s %-9.3g (bound %g)\n", name(i.f), precision<T>::name, i.label,
                    i.measure == error_measure::absolute_below_one ? "abs/eps" : "ulp    ", stats.max, i.bound<T>());
        EXPECT_LE(stats.max, i.bound<T>()) << stats;
    }
}
