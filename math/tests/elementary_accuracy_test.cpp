// Accuracy of the elementary functions against MPFR, with a bound in ulps
// per function and precision tight enough that a wrong coefficient or a
// wrong branch fails. Prints the measured maxima.
#include "elementary_accuracy.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>

using namespace elementary_accuracy;

namespace {

struct bound {
    char const* name;
    double ulps[3];  // float, double, long double
};

// The maxima of a sweep of 200000 arguments with a small margin. Float and
// double evaluated in a wider type are rounded once at the end, so they stay
// within a hair of half an ulp; log1p is the platform's value.
bound const bounds[] = {
    {"log1p", {0.8, 0.8, 2.6}},
    {"expm1", {0.51, 0.6, 2.2}},
    {"cbrt", {0.51, 0.51, 3.5}},
    {"hypot", {2, 2, 1.6}},
    {"asinh", {0.51, 0.51, 3}},
    {"acosh", {0.51, 0.51, 3}},
    {"atanh", {0.51, 0.51, 2.5}},
};

double bound_for(char const* name, int precision)
{
    for (auto const& b : bounds)
        if (std::strcmp(b.name, name) == 0)
            return b.ulps[precision];
    ADD_FAILURE() << "no bound for " << name;
    return 0;
}

template <class T>
constexpr int precision_index = sizeof(T) == 4 ? 0 : sizeof(T) == 8 ? 1 : 2;

template <class T>
void check(measured<T> const& m)
{
    double const limit = bound_for(m.name, precision_index<T>);
    std::cout << m.name << " (" << (precision_index<T> == 0 ? "float" : precision_index<T> == 1 ? "double" : "long double")
              << "): " << m.kelvo << "; bound " << limit << "\n";
    EXPECT_LE(m.kelvo.max, limit) << m.name << ": " << m.kelvo;
}

constexpr std::size_t arguments_per_function = 3000;

}  // namespace

template <class T>
class ElementaryAccuracy : public ::testing::Test {};
using precisions = ::testing::Types<float, double, long double>;
TYPED_TEST_SUITE(ElementaryAccuracy, precisions);

TYPED_TEST(ElementaryAccuracy, WithinTheBoundInUlps)
{
    using T = TypeParam;
    for (auto const& f : unary_functions<T>())
        check(measure(f, arguments_per_function));
    check(measure_hypot<T>(arguments_per_function));
}
