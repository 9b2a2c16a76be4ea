// The console input buffer: UTF-8 encoding of wide input, carriage returns,
// the Ctrl+Z end-of-input rule, put-back and failing consoles.
#include "console_test_support.hpp"

#include <gtest/gtest.h>

#include <istream>

using namespace talvor_test;

namespace {
constexpr int eof = std::char_traits<char>::eof();
}

// Calls read directly, one block per fresh buffer, and looks at the encoded bytes before any get
// area is involved. The third case holds the values on both sides of each change in length: 1 + 2
// + 2 + 3 + 3 + 4 + 4 = 19 bytes. A carriage return is dropped even without a line feed after it.
TEST(ConsoleInput, EncodesWideInputAndDropsCarriageReturns)
{
    struct {
        std::wstring in;
        std::string want;
    } const cases[] = {
        {L"ab\r\n", "ab\n"},
        {L"\u00E9\u20AC\U0001F600", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {L"\u007F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF",
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        // Values that are no code point.
        {{wchar_t(0xD800), wchar_t(0xDFFF), wchar_t(0x110000), wchar_t(-1)},
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {L"a\rb", "ab"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "first value " << std::hex << unsigned(c.in[0]));
        scripted_input in({c.in});
        // Must stop the test on a mismatch, as the next line takes that many bytes from the
        // buffer.
        ASSERT_EQ(access::read(in), c.want.size());
        EXPECT_EQ(std::string(access::narrow_buffer(in), c.want.size()), c.want);
    }
}

// The flag decides whether a following Ctrl+Z ends the input. It depends on the encoded bytes:
// "ab\r\n" counts as 3 and ends in a line feed, while "cd" leaves the buffer in the middle of a
// line.
TEST(ConsoleInput, LineStartFollowsTheLastByteOfEachBlock)
{
    scripted_input in({L"ab\r\n", L"cd", L"e\n"});
    EXPECT_TRUE(access::at_line_start(in));
    EXPECT_EQ(access::read(in), 3u);
    EXPECT_TRUE(access::at_line_start(in));
    EXPECT_EQ(access::read(in), 2u);
    EXPECT_FALSE(access::at_line_start(in));
    EXPECT_EQ(access::read(in), 2u);
    EXPECT_TRUE(access::at_line_start(in));
    EXPECT_EQ(access::read(in), 0u);  // end of input
    EXPECT_TRUE(access::at_line_start(in));
}

// The second block encodes to no bytes at all, which must lead to another console read, since an
// empty result would otherwise look like end of input. The first line is complete only with the
// line feed of the third block.
TEST(ConsoleInput, BlockOfOnlyCarriageReturnsIsNotEndOfInput)
{
    scripted_input in({L"one\r", L"\r", L"\ntwo\n"});
    std::istream is(&in);
    std::string first, second;
    ASSERT_TRUE(std::getline(is, first));
    ASSERT_TRUE(std::getline(is, second));
    EXPECT_EQ(first, "one");
    EXPECT_EQ(second, "two");
}

// At a line start, Ctrl+Z discards the rest of its block too, as "rest" shows. Anywhere else it is
// delivered as an ordinary byte 0x1A.
TEST(ConsoleInput, CtrlZEndsInputOnlyAtLineStart)
{
    struct {
        char const* label;
        std::vector<std::wstring> blocks;
        std::string want;
    } const cases[] = {
        {"at the start", {L"\x1A", L"never read\n"}, ""},
        {"after a line", {L"one\n", L"\x1Arest\n", L"never read\n"}, "one\n"},
        {"after CR LF", {L"one\r\n", L"\x1A"}, "one\n"},
        {"mid-line block", {L"one", L"\x1Atwo\n"}, "one\x1Atwo\n"},
        {"inside a block", {L"a\x1A\n"}, "a\x1A\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        scripted_input in(c.blocks);
        EXPECT_EQ(drain(in), c.want);
    }
}

TEST(ConsoleInput, CtrlZResetsTheBuffer)
{
    scripted_input in({L"x\n", L"\x1A", L"again\n"});
    EXPECT_EQ(in.underflow(), 'x');
    // Consumes 'x' and the line feed, so that the next underflow comes to the Ctrl+Z block.
    in.sbumpc();
    in.sbumpc();
    EXPECT_EQ(in.underflow(), eof);
    EXPECT_TRUE(access::at_line_start(in));
    EXPECT_EQ(in.get_area(), "");
    // The end of input ends one read: the console can be read again after it.
    EXPECT_EQ(drain(in), "again\n");
}

TEST(ConsoleInput, PutBackInsideTheBlockOverwritesInPlace)
{
    scripted_input in({L"xyz"});
    EXPECT_EQ(in.sbumpc(), 'x');
    EXPECT_EQ(in.sbumpc(), 'y');
    // Remembered to show below that the put-backs neither moved the block nor copied it to the
    // put-back storage.
    char const* const block = in.get_begin();
    // Different characters than were read, so the buffer's own pbackfail runs.
    EXPECT_EQ(in.sputbackc('Y'), 0);  // pbackfail reports success as 0
    EXPECT_EQ(in.sputbackc('X'), 0);
    EXPECT_EQ(in.get_begin(), block);
    EXPECT_EQ(in.get_next(), block);
    EXPECT_TRUE(access::putback_storage(in).empty());
    // Steps over the 'X' just stored, so there is room to go back and the refusal below is not for
    // lack of it.
    in.sbumpc();
    EXPECT_EQ(in.pbackfail(eof), eof);  // changes nothing
    EXPECT_EQ(in.get_next(), block + 1);
    EXPECT_EQ(drain(in), "Yz");
}

// 'y' and 'x' equal the characters read, so sputbackc only moves the get pointer back. 'w' finds
// no room before the block, and what is left of the block moves into the put-back storage behind
// it. Later characters go in front, and the next console block is read only after all of these.
TEST(ConsoleInput, PutBackBeforeTheBlockKeepsTheRestOfIt)
{
    scripted_input in({L"xyz", L"next"});
    in.sbumpc();
    in.sbumpc();
    in.sputbackc('y');
    in.sputbackc('x');
    EXPECT_EQ(in.sputbackc('w'), 0);
    EXPECT_EQ(std::string(access::putback_storage(in).begin(), access::putback_storage(in).end()), "wxyz");
    EXPECT_EQ(in.sputbackc('v'), 0);
    EXPECT_EQ(in.sputbackc('u'), 0);
    EXPECT_EQ(drain(in), "uvwxyznext");
    EXPECT_EQ(in.calls, 3u);  // xyz, next, end
}

// Each character put back goes in front of those already stored; they move
// only when the storage grows, so the cost is linear in the characters.
TEST(ConsoleInput, PutBackStorageMovesWhatItHoldsOnlyWhenItGrows)
{
    // Reading 'z' leaves one free place in the block. The first put-back overwrites it, so 'z'
    // does not appear in the expected text.
    scripted_input in({L"z"});
    EXPECT_EQ(in.sbumpc(), 'z');
    constexpr int count = 100000;
    std::string want(count, '\0');
    char const* end = nullptr;
    int moves = 0;
    for (int i = 0; i < count; ++i) {
        char const c = static_cast<char>('a' + i % 26);
        // The last character put back is the first one read, so the expected text is filled from
        // its end.
        want[count - 1 - i] = c;
        ASSERT_EQ(in.sputbackc(c), 0);
        // Adding in front leaves the end of the get area where it is, so a changed end means the
        // characters were moved. The first round counts as a move because end starts as null.
        if (in.get_end() != end)
            ++moves, end = in.get_end();
    }
    // Storage doubling from one character would pass 100000 after 17 moves (131072). The limit of
    // 40 also allows a smaller growth factor, but not a move per put-back.
    EXPECT_LE(moves, 40) << "the characters put back moved " << moves << " times in " << count << " put-backs";
    EXPECT_EQ(drain(in), want);
}

// Putting back needs no earlier input and does not touch the console. After sync the buffer is as
// at the start: no get area, no stored characters, and at a line start.
TEST(ConsoleInput, PutBackBeforeAnyInputAndOfEndOfFile)
{
    scripted_input in({L"abc"});
    EXPECT_EQ(in.pbackfail(eof), eof);
    EXPECT_EQ(in.get_begin(), nullptr);
    EXPECT_EQ(in.sputbackc('!'), 0);
    EXPECT_EQ(in.calls, 0u);
    EXPECT_EQ(drain(in), "!abc");

    in.sync();
    EXPECT_EQ(in.get_begin(), nullptr);
    EXPECT_TRUE(access::putback_storage(in).empty());
    EXPECT_TRUE(access::at_line_start(in));
}

TEST(ConsoleInput, FailedConsoleReadIsEndOfInput)
{
    scripted_input in({L"abc"});
    in.fail = true;
    EXPECT_EQ(in.underflow(), eof);
    EXPECT_EQ(in.get_area(), "");
    std::istream is(&in);
    std::string word;
    EXPECT_FALSE(is >> word);
    EXPECT_TRUE(is.eof());
}

TEST(ConsoleInput, IstreamReadsLinesAcrossBlocks)
{
    std::wstring const long_line = std::wstring(1500, L'\u00E9');
    // The long line is cut by hand into 1024 and 476 characters, because scripted_input drops
    // whatever part of a block exceeds the capacity it is given.
    scripted_input in({L"first line\r\nsec", L"ond\r\n", long_line.substr(0, 1024), long_line.substr(1024) + L"\n"});
    std::istream is(&in);
    std::string line;
    ASSERT_TRUE(std::getline(is, line));
    EXPECT_EQ(line, "first line");
    ASSERT_TRUE(std::getline(is, line));
    EXPECT_EQ(line, "second");
    ASSERT_TRUE(std::getline(is, line));
    std::string want;
    for (int i = 0; i < 1500; ++i)
        want += "\xC3\xA9";
    EXPECT_EQ(line, want);
    EXPECT_FALSE(std::getline(is, line));
}
