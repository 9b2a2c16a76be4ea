// kelvo_stacktrace_noop: every export answers at once and touches nothing:
// not the output array, not the file system, not a descriptor, not errno.
#include <kelvo/stacktrace/detail/capture.hpp>
#include <kelvo/stacktrace/frame.hpp>
#include <kelvo/stacktrace/stacktrace.hpp>
#include <kelvo_testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace st = kelvo::stacktrace;
using st::frame;

namespace {

// Nonzero on purpose: a stray null terminator written to the array would show up just as a stray
// address would.
void const* const untouched = reinterpret_cast<void const*>(std::uintptr_t(0x5A5A5A5A5A5A5A5Au));

TEST(Noop, CaptureAndDumpDoNothing)
{
    std::vector<void const*> out(16, untouched);
    errno = 1234;
    EXPECT_EQ(st::detail::this_thread_frames::collect(out.data(), out.size(), 0), 0u);
    for (void const* p : out)
        EXPECT_EQ(p, untouched);

    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::string const path = dir.file("trace.bin");
    // All 16 entries are passed, so a result of 0 cannot come from an empty input.
    EXPECT_EQ(st::detail::dump(path.c_str(), out.data(), out.size()), 0u);
    EXPECT_FALSE(kelvo_testing::exists(path));

    // The read below needs O_NONBLOCK and a write end that is still open: a blocking read would
    // hang on the empty pipe, and a closed write end would give 0 instead of -1.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    EXPECT_EQ(st::detail::dump(fds[1], out.data(), out.size()), 0u);
    char byte;
    EXPECT_EQ(::read(fds[0], &byte, 1), -1);  // empty pipe
    ::close(fds[0]);
    ::close(fds[1]);

    // Set again because the failed read above has overwritten errno.
    errno = 1234;
    st::detail::dump(path.c_str(), out.data(), out.size());
    st::detail::this_thread_frames::collect(out.data(), out.size(), 0);
    EXPECT_EQ(errno, 1234);
}

TEST(Noop, EveryFrameIsUnknownAndListingsAreEmpty)
{
    // An empty frame, the address of a real function, and an address in no module.
    std::vector<frame> const frames = {frame(), frame(reinterpret_cast<void const*>(&::write)),
                                       frame(reinterpret_cast<void const*>(16))};
    for (frame const& f : frames) {
        SCOPED_TRACE(f.address());
        EXPECT_EQ(f.name(), "");
        EXPECT_EQ(f.source_file(), "");
        EXPECT_EQ(f.source_line(), 0u);
        // Even address 16 gives no text here, where the back ends with source lines print it in
        // hexadecimal.
        EXPECT_EQ(st::to_string(f), "");
    }
    EXPECT_EQ(st::detail::to_string(frames.data(), frames.size()), "");
    EXPECT_EQ(st::detail::to_string(frames.data(), 0), "");
}

TEST(Noop, StacktraceTypeIsEmpty)
{
    st::stacktrace const trace;
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(st::to_string(trace), "");
}

}  // namespace
