// The bit-exactness guard: every exported math function's digest over the
// fixed argument set must match the recorded one. A mismatch is a changed
// result or errno, never noise.
#include "result_digest.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace {

struct recorded_digest {
    char const* name;
    std::uint64_t value;
};

recorded_digest const recorded[] = {
#include "result_digests.inc"
};

std::string hex(std::uint64_t v)
{
    char s[19];
    std::snprintf(s, sizeof s, "0x%016llx", static_cast<unsigned long long>(v));
    return s;
}

TEST(ResultDigest, ArgumentSetsCoverEachPrecision)
{
    EXPECT_GE(result_digest::arguments<float>().size(), 100000u);
    EXPECT_GE(result_digest::arguments<double>().size(), 100000u);
    EXPECT_GE(result_digest::arguments<long double>().size(), 100000u);
}

TEST(ResultDigest, EveryFunctionMatchesItsRecordedDigest)
{
    std::map<std::string, std::uint64_t> want;
    for (auto const& r : recorded)
        want[r.name] = r.value;
    auto const got = result_digest::all_digests();
    EXPECT_EQ(got.size(), want.size()) << "functions recorded and digested differ in number";
    for (auto const& g : got) {
        auto const it = want.find(g.name);
        if (it == want.end()) {
            ADD_FAILURE() << g.name << " has no recorded digest";
            continue;
        }
        EXPECT_EQ(hex(g.value), hex(it->second))
            << g.name << ": its results or errno changed on the fixed arguments. If that is "
            << "intended, regenerate the record with scripts/math-digest.";
    }
}

}  // namespace
