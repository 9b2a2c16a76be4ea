// The load-time initialiser runs before main and only once, however many
// sources instantiate it.
#include "initializer_shared.hpp"

#include <gtest/gtest.h>

TEST(LoadTimeInitializer, RunsOnceBeforeMain)
{
    counting_initializer<int>::force_instantiate();
    use_initializer_from_second_source();
    EXPECT_EQ(initializer_runs, 1);
}
