// erf, erfc, tgamma and lgamma of each library against MPFR, interval by
// interval, each held to its bound; the measured maxima are printed.
#include "erf_gamma_accuracy.hpp"

#include <gtest/gtest.h>

#include <cstdio>

using namespace erf_gamma_accuracy;

namespace {

// Enough arguments per interval to find each interval's worst cases while
// the whole sweep, all precisions, stays within a few seconds.
constexpr std::size_t arguments_per_interval = 400;

template <class T>
void check(function f)
{
    for (interval const& i : plan<T>()) {
        if (i.f != f)
            continue;
        SCOPED_TRACE(::testing::Message() << name(f) << " " << i.label);
        auto const stats = measure<T>(i, arguments_per_interval, [&](T x) { return call(f, x); });
        std::printf("%-6s %-11s %-26s %s %-9.3g (bound %g)\n", name(f), erf_gamma<T>::name, i.label,
                    i.absolute ? "abs/eps" : "ulp    ", stats.max, i.bound);
        EXPECT_LE(stats.max, i.bound) << stats;
    }
}

}  // namespace

template <class T>
class ErfGammaAccuracy : public ::testing::Test {};
using precisions = ::testing::Types<float, double, long double>;
TYPED_TEST_SUITE(ErfGammaAccuracy, precisions);

TYPED_TEST(ErfGammaAccuracy, Erf) { check<TypeParam>(function::erf); }
TYPED_TEST(ErfGammaAccuracy, Erfc) { check<TypeParam>(function::erfc); }
TYPED_TEST(ErfGammaAccuracy, Tgamma) { check<TypeParam>(function::tgamma); }
TYPED_TEST(ErfGammaAccuracy, Lgamma) { check<TypeParam>(function::lgamma); }
