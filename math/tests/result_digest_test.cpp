// The bit-exactness guard: every exported math function's digest over the
// fixed argument set must match the record. A mismatch is a changed result or
// errno, never noise. Functions resting on the platform's transcendental
// functions are checked where a record holds this platform, and named as not
// checked elsewhere.
#include "result_digest_guard.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

using namespace result_digest;

// The record directory is read on the first call and kept for the whole run. If loading throws,
// the static stays uninitialised, so the next test that asks tries again and fails with the same
// message.
records const& recorded()
{
    static records const r = [] {
        char const* dir = std::getenv("KELVO_MATH_DIGESTS");
        // An unset variable comes back as a null pointer, which must not reach the
        // std::filesystem::path that load_records takes.
        if (!dir)
            throw std::runtime_error("KELVO_MATH_DIGESTS names no record directory");
        return load_records(dir);
    }();
    return r;
}

// Measured once, so the tests below judge the same digests and pay for the full argument sets a
// single time.
measurement const& measured()
{
    static measurement const m = measure();
    return m;
}

TEST(ResultDigest, ArgumentSetsCoverEachPrecision)
{
    EXPECT_GE(arguments<float>().size(), 100000u);
    EXPECT_GE(arguments<double>().size(), 100000u);
    EXPECT_GE(arguments<long double>().size(), 100000u);
}

TEST(ResultDigest, EveryCheckedFunctionMatchesItsRecord)
{
    auto const v = judge(measured(), recorded());
    for (auto const& f : v.failures)
        ADD_FAILURE() << f;
}

// No matching record means a skip that names the functions, not a failure. Two matching records
// also leave v.platform empty, so this test skips then too, and the test above reports the
// duplicate.
TEST(ResultDigest, FunctionsRestingOnThePlatform)
{
    auto const v = judge(measured(), recorded());
    if (!v.unchecked.empty())
        GTEST_SKIP() << unchecked_message(v);
    // An empty unchecked list alone does not prove that a record was found: it would also be empty
    // if no function rested on the platform.
    ASSERT_TRUE(v.platform);
    std::cout << "platform record: " << v.platform->file << "\n";
}

// The judgement itself, on measurements and records made up for it: a
// foreign platform, a changed result on a known one, a changed argument set.
class Judgement : public ::testing::Test {
protected:
    // The tests below change entries by position, so keep the order: functions[0] and functions[2]
    // are checked against common, functions[1] against a platform record.
    measurement m{{{"arguments float", 1}},
                  {{"platform log1pl", 10}, {"platform sinl", 11}},
                  {{"kelvo_cbrtf", 20}, {"kelvo_erfl", 21}, {"isnan<float>", 22}}};
    record common{"digests/common.txt", {{"arguments float", 1}, {"kelvo_cbrtf", 20}, {"isnan<float>", 22}}};
    record here{"digests/platforms/here.txt", {{"platform log1pl", 10}, {"platform sinl", 11}, {"kelvo_erfl", 21}}};
    // Its log1pl digest, 99 against the measured 10, rules it out. The 98 for kelvo_erfl would
    // show up as a failure if this record were compared anyway.
    record elsewhere{"digests/platforms/elsewhere.txt", {{"platform log1pl", 99}, {"kelvo_erfl", 98}}};
};

TEST_F(Judgement, ARecordedPlatformChecksEveryFunction)
{
    // The record that does not match comes first, so taking the first one listed would fail here.
    auto const v = judge(m, {common, {elsewhere, here}});
    EXPECT_TRUE(v.failures.empty());
    ASSERT_TRUE(v.platform);
    EXPECT_EQ(v.platform->file, here.file);
    EXPECT_TRUE(v.unchecked.empty());
}

TEST_F(Judgement, APartialPlatformKeyIsEnough)
{
    // The platform digests a record lacks are passed over, so log1pl alone identifies the machine.
    here.digests.erase("platform sinl");
    auto const v = judge(m, {common, {here}});
    ASSERT_TRUE(v.platform);
    EXPECT_TRUE(v.failures.empty());
}

TEST_F(Judgement, AnyChangedDigestFailsAndSaysWhatItMeans)
{
    for (auto* digest : {&m.functions[0].value, &m.functions[1].value, &m.functions[2].value}) {
        SCOPED_TRACE(*digest);
        // Put back after each round, so every verdict sees exactly one changed digest.
        auto const saved = *digest;
        *digest += 1;
        auto const v = judge(m, {common, {here}});
        ASSERT_EQ(v.failures.size(), 1u);
        EXPECT_NE(v.failures[0].find("different result or errno"), std::string::npos);
        EXPECT_NE(v.failures[0].find("never accepts a changed result"), std::string::npos);
        *digest = saved;
    }
}

TEST_F(Judgement, AForeignPlatformChecksWhatDoesNotRestOnIt)
{
    // Now here.txt fails on sinl (11 against 12) and elsewhere.txt on log1pl (99 against 10).
    m.platform[1].value = 12;  // sinl differs from every record
    auto v = judge(m, {common, {elsewhere, here}});
    EXPECT_TRUE(v.failures.empty());
    EXPECT_FALSE(v.platform);
    EXPECT_EQ(v.unchecked, std::vector<std::string>{"kelvo_erfl"});
    auto const message = unchecked_message(v);
    EXPECT_NE(message.find("kelvo_erfl"), std::string::npos);
    EXPECT_NE(message.find("scripts/math-digest"), std::string::npos);

    m.functions[0].value = 0;  // cbrtf rests on nothing of the platform: still checked
    v = judge(m, {common, {here}});
    ASSERT_EQ(v.failures.size(), 1u);
    EXPECT_EQ(v.failures[0].rfind("kelvo_cbrtf", 0), 0u);
}

TEST_F(Judgement, AChangedArgumentSetIsNamedAsSuch)
{
    m.arguments[0].value = 2;
    auto const v = judge(m, {common, {here}});
    ASSERT_EQ(v.failures.size(), 1u);
    EXPECT_NE(v.failures[0].find("argument set itself differs"), std::string::npos);
}

TEST_F(Judgement, ARecordedFunctionNoLongerMeasuredFails)
{
    common.digests["kelvo_gone"] = 5;
    auto const v = judge(m, {common, {here}});
    ASSERT_EQ(v.failures.size(), 1u);
    EXPECT_EQ(v.failures[0].rfind("kelvo_gone", 0), 0u);
}

TEST_F(Judgement, TwoRecordsOfOnePlatformFail)
{
    // The argument digest matches, so the complaint about the two holders is the first failure.
    auto const v = judge(m, {common, {here, here}});
    ASSERT_FALSE(v.failures.empty());
    EXPECT_NE(v.failures[0].find("hold this platform"), std::string::npos);
}

TEST(ResultDigestRecord, ReadsWhatItWrites)
{
    // The name contains a space and the value has its top bit set: the parser must split at the
    // first space only and read all 64 bits unsigned.
    std::istringstream in("# made by hand\n" + format_record("", {{"isnan<long double>", 0xfedcba9876543210}}));
    auto const r = parse_record("x", in);
    ASSERT_EQ(r.digests.size(), 1u);
    EXPECT_EQ(r.digests.at("isnan<long double>"), 0xfedcba9876543210u);
}

}  // namespace
