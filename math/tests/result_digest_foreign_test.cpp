// The guard on a platform that no record holds, simulated in this process
// (foreign_platform.cpp): it must not fail, it must still check every
// function that does not rest on the platform, and it must name the others.
#include "foreign_platform.hpp"
#include "result_digest_guard.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace result_digest;

TEST(ForeignPlatform, TheGuardChecksWhatItCanAndNamesTheRest)
{
    auto const recorded = load_records(std::getenv("KELVO_MATH_DIGESTS"));
    auto const here = measure();
    simulate_foreign_platform = true;
    auto const foreign = measure();
    simulate_foreign_platform = false;

    auto const v = judge(foreign, recorded);
    for (auto const& f : v.failures)
        ADD_FAILURE() << f;
    EXPECT_FALSE(v.platform);
    auto const message = unchecked_message(v);
    EXPECT_NE(message.find("scripts/math-digest"), std::string::npos);

    // The list is exact: a function is left unchecked exactly when its
    // results moved with the platform's.
    ASSERT_EQ(here.functions.size(), foreign.functions.size());
    std::vector<std::string> moved;
    for (std::size_t i = 0; i < here.functions.size(); ++i)
        if (here.functions[i].value != foreign.functions[i].value)
            moved.push_back(here.functions[i].name);
    EXPECT_EQ(v.unchecked, moved) << message;
}

}  // namespace
