// The console buffer pair over file descriptors: text written through the
// output buffer reads back unchanged, and sequences split by reads survive.
#include "console_test_support.hpp"

#include <kelvo/talvor/fd_console_buffer.hpp>

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <unistd.h>

#include <istream>
#include <ostream>
#include <string>

using kelvo::talvor::fd_console_input_buffer;
using kelvo::talvor::fd_console_output_buffer;

namespace {

using pipe_pair = talvor_test::descriptor_pair;

std::string read_all(fd_console_input_buffer& in)
{
    std::istream is(&in);
    return std::string(std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(FdConsole, OutputReachesTheDescriptorAsUtf8)
{
    pipe_pair p;
    std::string const text =
        "ASCII, \xC3\xA9t\xC3\xA9, \xD0\x9C\xD0\xB8\xD1\x80, \xE4\xB8\x96\xE7\x95\x8C, \xF0\x9F\x8E\x89\n";
    {
        fd_console_output_buffer out(p.fds[1]);
        std::ostream os(&out);
        for (int i = 0; i < 100; ++i)
            os << text;
        os << "\xC3";  // malformed at the very end: flushed by the destructor only once complete
        os << "\x41";
    }
    std::string want;
    for (int i = 0; i < 100; ++i)
        want += text;
    want += "\xEF\xBF\xBD"
            "A";
    EXPECT_EQ(p.take(), want);
}

TEST(FdConsole, FlushOfOnlyFourByteCharactersIsSentWhole)
{
    // 256 characters of 4 bytes each fill the 1024-byte put area exactly.
    pipe_pair p;
    std::string text;
    for (int i = 0; i < 256; ++i)
        text += "\xF0\x9F\x8E\x89";
    bool bad = true;
    {
        fd_console_output_buffer out(p.fds[1]);
        std::ostream os(&out);
        os << text << std::flush;
        bad = os.bad();
    }
    EXPECT_FALSE(bad);
    EXPECT_EQ(p.take(), text);
}

// Flushes of the console buffer gather in blocks: the descriptor sees them
// at a sync, or once a block has filled, never in between.
TEST(FdConsole, OutputReachesTheDescriptorAtSyncOrAFullBlock)
{
    pipe_pair p;
    auto const waiting = [&] {
        int n = 0;
        EXPECT_EQ(::ioctl(p.fds[0], FIONREAD, &n), 0);
        return static_cast<std::size_t>(n);
    };
    std::size_t const block = kelvo::talvor::fd_console_block;
    fd_console_output_buffer out(p.fds[1]);
    std::ostream os(&out);
    os << std::string(3000, 'x');  // two flushes of the console buffer's 1024 bytes
    EXPECT_EQ(waiting(), 0u);
    os << std::flush;
    EXPECT_EQ(waiting(), 3000u);
    os << std::string(block + 2000, 'y');
    std::size_t const sent = waiting() - 3000;
    EXPECT_GT(sent, 0u);
    EXPECT_LE(sent, block);
    os << std::flush;
    EXPECT_EQ(waiting(), 3000 + block + 2000);
}

TEST(FdConsole, InputSplitBetweenReadsIsCarriedOver)
{
    pipe_pair p;
    // A block less one byte, then a euro sign: the first read ends inside it.
    std::size_t const before = kelvo::talvor::fd_console_block - 1;
    std::string const text = std::string(before, 'a') + "\xE2\x82\xAC" + "b\r\nline\n";
    ASSERT_TRUE(p.put(text.data(), text.size()));
    p.close_write();
    fd_console_input_buffer in(p.fds[0]);
    EXPECT_EQ(read_all(in), std::string(before, 'a') + "\xE2\x82\xAC"
                                                       "b\nline\n");
}

TEST(FdConsole, TruncatedOrMalformedInputBecomesReplacement)
{
    struct {
        std::string in;
        std::string want;
    } const cases[] = {
        {"ok\xE2\x82", "ok\xEF\xBF\xBD"},
        {"\xFF\xC3\x41", "\xEF\xBF\xBD\xEF\xBF\xBD"
                         "A"},
        {"\x1A"
         "after",
         ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.in);
        pipe_pair p;
        ASSERT_TRUE(p.put(c.in.data(), c.in.size()));
        p.close_write();
        fd_console_input_buffer in(p.fds[0]);
        EXPECT_EQ(read_all(in), c.want);
    }
}

TEST(FdConsole, FailedWriteSetsBadbit)
{
    fd_console_output_buffer out(-1);
    std::ostream os(&out);
    os << "x" << std::flush;
    EXPECT_TRUE(os.bad());
    fd_console_input_buffer in(-1);
    std::istream is(&in);
    EXPECT_EQ(is.get(), std::char_traits<char>::eof());
}
