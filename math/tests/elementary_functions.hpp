// Comparison of a result and its errno by encoding, for the elementary-function
// tests.
#pragma once

#include "precision.hpp"

#include <kelvo_testing/errno.hpp>
#include <kelvo_testing/fp_bits.hpp>

#include <gtest/gtest.h>

#include <limits>

// A result and its errno against the expected ones, by encoding so that
// signs of zero count; every NaN expected is the positive default quiet NaN,
// which is also what NaN arguments (built from quiet_NaN) propagate.
template <class T>
void expect_exact_result(kelvo_testing::with_errno<T> const& got, T want, int want_errno)
{
    using kelvo_testing::bits;
    EXPECT_EQ(bits(got.value), bits(want != want ? std::numeric_limits<T>::quiet_NaN() : want));
    EXPECT_EQ(got.error, want_errno);
}
