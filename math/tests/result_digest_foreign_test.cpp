// The guard on a platform that no record holds, simulated in this process
// (foreign_platform.cpp): it must not fail, what it still checks must not
// depend on the platform's results, and it must name the rest.
#include "foreign_platform.hpp"
#include "result_digest_guard.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

    // Nothing the guard checks here moved with the platform's results: every
    // function that did is among those it names. (A named one need not move:
    // the float functions reach the platform only where their own evaluation
    // cannot decide the rounding.)
    ASSERT_EQ(here.functions.size(), foreign.functions.size());
    std::size_t moved = 0;
    for (std::size_t i = 0; i < here.functions.size(); ++i) {
        if (here.functions[i].value == foreign.functions[i].value)
            continue;
        ++moved;
        auto const& name = here.functions[i].name;
        EXPECT_NE(std::find(v.unchecked.begin(), v.unchecked.end(), name), v.unchecked.end())
            << name << " moved with the platform's results but the guard checks it";
    }
    EXPECT_GT(moved, 0u) << "the simulated platform changed nothing";
}

}  // namespace
