// The three floating types, for typed tests that run once per precision.
#pragma once

#include <gtest/gtest.h>

namespace kelvo_testing {

using floating_types = ::testing::Types<float, double, long double>;

}  // namespace kelvo_testing
