// Capture and raw dump as kelvo_stacktrace_basic exports them: the skip and
// capacity rules, and the dump's byte count, truncation, mode and failures.
#include <kelvo/stacktrace/detail/capture.hpp>
#include <kelvo/stacktrace/frame.hpp>
#include <kelvo_testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using kelvo::stacktrace::frame;
using kelvo::stacktrace::detail::dump;
using kelvo::stacktrace::detail::this_thread_frames;
using kelvo_testing::temp_dir;

// External and exported by the test program, so that dladdr can name it.
KELVO_STACKTRACE_NOINLINE std::size_t capture_probe(void const** out, std::size_t capacity, std::size_t skip)
{
    std::size_t const n = this_thread_frames::collect(out, capacity, skip);
    asm volatile("" ::: "memory");  // no tail call: this frame must stay on the stack
    return n;
}

namespace {

void const* const untouched = reinterpret_cast<void const*>(std::uintptr_t(0x5A5A5A5A5A5A5A5Au));

std::vector<char> file_bytes(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Collect, SkipAndCapacityRules)
{
    std::size_t const too_deep = 1000000;
    std::size_t const huge = std::numeric_limits<std::size_t>::max();
    struct {
        std::size_t capacity, skip;
        bool fills;  // the stack is deeper than the capacity
    } const cases[] = {
        {0, 0, false},                       // walks nothing
        {8, too_deep, false},                // skips past the outermost frame
        {8, huge, false},                    // adding collect's own frame must not wrap to 0
        {1, 0, true},         {3, 0, true},  // fills exactly; the slot after is not touched
        {200, 0, false},                     // the whole stack, ending before the capacity
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << ", skip " << c.skip);
        std::vector<void const*> out(c.capacity + 2, untouched);
        std::size_t const n = capture_probe(out.data(), c.capacity, c.skip);
        if (c.skip >= too_deep || c.capacity == 0) {
            EXPECT_EQ(n, 0u);
            for (void const* p : out)
                EXPECT_EQ(p, untouched);
            continue;
        }
        if (c.fills)
            EXPECT_EQ(n, c.capacity);
        else {
            EXPECT_GT(n, 3u);
            EXPECT_LT(n, c.capacity);
        }
        // With skip 0 the first address lies in the function calling collect.
        EXPECT_EQ(frame(out[0]).name(), "capture_probe(void const**, unsigned long, unsigned long)");
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_NE(out[i], nullptr) << "slot " << i;
        // Only a null that ended the walk may follow the counted addresses.
        EXPECT_TRUE(out[n] == untouched || out[n] == nullptr);
        for (std::size_t i = n + 1; i < out.size(); ++i)
            EXPECT_EQ(out[i], untouched) << "slot " << i;
    }
}

TEST(Collect, SkipOneIsSkipZeroWithoutTheFirstEntry)
{
    std::vector<void const*> zero(256), one(256);
    std::size_t const n0 = this_thread_frames::collect(zero.data(), zero.size(), 0);
    std::size_t const n1 = this_thread_frames::collect(one.data(), one.size(), 1);
    ASSERT_GT(n0, 1u);
    ASSERT_LT(n0, zero.size());
    ASSERT_EQ(n1, n0 - 1);
    for (std::size_t i = 0; i < n1; ++i)
        EXPECT_EQ(one[i], zero[i + 1]) << "entry " << i;
}

class DumpFile : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        old_umask = ::umask(0);  // so that the file shows exactly the mode dump asks for
    }
    void TearDown() override { ::umask(old_umask); }

    temp_dir dir;
    mode_t old_umask = 0;
    void const* const addresses[3] = {reinterpret_cast<void const*>(0x401000), nullptr,
                                      reinterpret_cast<void const*>(std::uintptr_t(0x7F0012345678u))};
};

TEST_F(DumpFile, HoldsEightBytesPerAddressAndTruncates)
{
    struct {
        char const* name;
        std::size_t count;
        std::size_t existing_bytes;  // 0: no file before
    } const cases[] = {
        {"new3", 3, 0},     {"longer3", 3, 100},  // an older, longer dump is cut to the new size
        {"new0", 0, 0},                           // created empty
        {"longer0", 0, 40},                       // truncated to empty
        {"shorter3", 3, 5},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const path = dir.file(c.name);
        if (c.existing_bytes) {
            std::ofstream(path, std::ios::binary) << std::string(c.existing_bytes, 'x');
            ::chmod(path.c_str(), 0644);
        }
        EXPECT_EQ(dump(path.c_str(), addresses, c.count), c.count);
        std::vector<char> const bytes = file_bytes(path);
        ASSERT_EQ(bytes.size(), 8 * c.count);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), reinterpret_cast<char const*>(addresses)));
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // open leaves the mode of an existing file alone.
        EXPECT_EQ(st.st_mode & 07777, c.existing_bytes ? 0644u : 0600u);
    }
}

TEST_F(DumpFile, PathThatCannotBeOpenedCreatesNothing)
{
    struct {
        std::string path;
        int want_errno;
    } const cases[] = {
        {dir.file("missing/trace.bin"), ENOENT},
        {dir.path(), EISDIR},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        errno = 0;
        EXPECT_EQ(dump(c.path.c_str(), addresses, 3), 0u);
        EXPECT_EQ(errno, c.want_errno);
    }
    EXPECT_FALSE(kelvo_testing::exists(dir.file("missing")));
}

TEST(DumpDescriptor, WritesTheAddressImageOrReportsZero)
{
    void const* const addresses[4] = {reinterpret_cast<void const*>(1), reinterpret_cast<void const*>(0x20),
                                      reinterpret_cast<void const*>(0x300), reinterpret_cast<void const*>(0x4000)};
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_EQ(dump(fds[1], addresses, 4), 4u);
    char bytes[64];
    EXPECT_EQ(::read(fds[0], bytes, sizeof bytes), 32);
    EXPECT_EQ(std::memcmp(bytes, addresses, 32), 0);
    ::close(fds[0]);
    ::close(fds[1]);

    errno = 0;
    EXPECT_EQ(dump(-1, addresses, 4), 0u);
    EXPECT_EQ(errno, EBADF);
}

// A write that stops short must not be reported as the whole dump.
TEST(DumpDescriptor, ShortWriteCountsOnlyTheAddressesThatArrived)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    int const capacity = ::fcntl(fds[1], F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    std::size_t const fit = std::size_t(capacity) / 8;
    std::vector<void const*> addresses(2 * fit);
    for (std::size_t i = 0; i < addresses.size(); ++i)
        addresses[i] = reinterpret_cast<void const*>(i + 1);

    EXPECT_EQ(dump(fds[1], addresses.data(), addresses.size()), fit);
    std::vector<char> got(std::size_t(capacity) + 8);
    EXPECT_EQ(::read(fds[0], got.data(), got.size()), capacity);
    EXPECT_EQ(std::memcmp(got.data(), addresses.data(), std::size_t(capacity)), 0);
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
