// What the range tests of erf and gamma expect of a result, checked beside
// errno: the kind of value, and for a subnormal its distance from MPFR.
#pragma once

#include <kelvo_testing/fp_bits.hpp>
#include <kelvo_testing/mpfr_oracle.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

enum class expect { one, below_one, zero, subnormal, infinity, finite };

template <class T>
void expect_kind_of_result(expect e, T got, kelvo_testing::mpfr_unary oracle, T x)
{
    using kelvo_testing::bits;
    switch (e) {
    case expect::one:
        EXPECT_EQ(got, T(1));
        break;
    case expect::below_one:
        EXPECT_LT(got, T(1));
        break;
    case expect::zero:
        EXPECT_EQ(bits(got), bits(T(0)));
        break;  // +0 whatever the sign of the value
    case expect::infinity:
        EXPECT_EQ(bits(got), bits(std::numeric_limits<T>::infinity()));
        break;
    case expect::finite:
        EXPECT_EQ(std::fpclassify(got), FP_NORMAL);
        break;
    case expect::subnormal:
        EXPECT_EQ(std::fpclassify(got), FP_SUBNORMAL);
        EXPECT_LE(kelvo_testing::ulp_error(got, kelvo_testing::exact(oracle, x)), 1.0);
        break;
    }
}
