// The raw area fill, which no describing back end exports: this test compiles
// the shared capture in itself, as the capture-at-throw library does.
#include <kelvo/stacktrace/detail/capture.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using kelvo::stacktrace::detail::this_thread_frames;

namespace {

void const* const untouched = reinterpret_cast<void const*>(std::uintptr_t(0x5A5A5A5A5A5A5A5Au));

TEST(SafeDumpToImpl, KeepsOneSlotForTheTerminator)
{
    std::size_t const sizes[] = {0, 7, 8, 15, 16, 23, 24, 4096};
    for (std::size_t size : sizes) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        std::vector<void const*> area(4096 / 8 + 2, untouched);
        std::size_t const n = this_thread_frames::safe_dump_to_impl(area.data(), size, 0);
        if (size < 8) {
            EXPECT_EQ(n, 0u);
            for (void const* p : area)
                EXPECT_EQ(p, untouched);
            continue;
        }
        std::size_t const slots = size / 8 - 1;
        if (slots <= 3)
            EXPECT_EQ(n, slots);  // the test's stack is deeper than that
        else
            EXPECT_LE(n, slots);
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_NE(area[i], nullptr) << "slot " << i;
        EXPECT_EQ(area[n], nullptr);
        for (std::size_t i = n + 1; i < area.size(); ++i)
            EXPECT_EQ(area[i], untouched) << "slot " << i;
    }
}

// safe_dump_to_impl skips its own frame as well as collect's: from one
// function both see the same stack.
TEST(SafeDumpToImpl, SeesTheSameStackAsCollect)
{
    std::vector<void const*> collected(128), area(129);
    std::size_t const n = this_thread_frames::collect(collected.data(), collected.size(), 1);
    std::size_t const m = this_thread_frames::safe_dump_to_impl(area.data(), area.size() * 8, 1);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, collected.size());
    ASSERT_EQ(m, n);
    EXPECT_TRUE(std::equal(collected.begin(), collected.begin() + n, area.begin()));
    EXPECT_EQ(area[n], nullptr);
}

}  // namespace
