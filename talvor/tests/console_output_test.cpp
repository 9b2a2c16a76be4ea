// The console output buffer: UTF-8 decoding with U+FFFD for malformed input,
// sequences split across flushes, the 1024-byte limit and failing consoles.
#include "console_test_support.hpp"

#include <gtest/gtest.h>

#include <ostream>

using namespace talvor_test;

namespace {

// Formats the bytes for SCOPED_TRACE, so that a failing case shows its input even where that is
// not valid text: E2 82 gives "E2 82 ", trailing space included.
std::string hex(std::string const& s)
{
    std::string out;
    // Two hex digits, the space and the terminating zero fill this exactly. The loop below takes
    // unsigned char, since a negative char would print as FFFFFFE2 and be cut off.
    char tmp[4];
    for (unsigned char c : s) {
        std::snprintf(tmp, sizeof tmp, "%02X ", c);
        out += tmp;
    }
    return out;
}

}  // namespace

TEST(ConsoleOutput, MalformedInputBecomesReplacementCharacters)
{
    struct {
        std::string in;
        std::wstring want;
    } const cases[] = {
        {"plain", L"plain"},
        {bytes({0xE2, 0x82, 0xAC}), L"\u20AC"},
        {bytes({0xF0, 0x9F, 0x98, 0x80}), L"\U0001F600"},
        // A non-trail byte after a lead ends the sequence and is decoded anew.
        {bytes({0xC3, 0x41}), {R, L'A'}},
        {bytes({0xE2, 0x82, 0x41}), {R, L'A'}},
        {bytes({0xE0, 0x80, 0x80}), {R, R, R}},           // overlong U+0000
        {bytes({0xED, 0xA0, 0x80}), {R, R, R}},           // surrogate U+D800
        {bytes({0xF4, 0x90, 0x80, 0x80}), {R, R, R, R}},  // U+110000
        {bytes({0x80}), {R}},
        {bytes({0xF5}), {R}},
        {bytes({0x80, 0x41, 0xF5, 0x42}), {R, L'A', R, L'B'}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(hex(c.in));
        EXPECT_EQ(decode_through_output(c.in), c.want);
    }
}

TEST(ConsoleOutput, SequenceSplitAcrossFlushesWaitsForItsEnd)
{
    recording_output out;
    out.sputn("\xE2\x82", 2);
    // The sync succeeds although two bytes of the euro sign stay behind for the next flush; the
    // console still gets a call, with no characters in it.
    EXPECT_EQ(out.pubsync(), 0);
    ASSERT_EQ(out.calls.size(), 1u);
    EXPECT_EQ(out.calls[0], L"");
    EXPECT_EQ(out.pending(), "\xE2\x82");
    // The put area starts at the buffer's first byte again, so AC lands right behind the two kept
    // bytes and completes the sequence.
    EXPECT_EQ(out.put_base(), access::narrow_buffer(out));

    out.sputc('\xAC');
    EXPECT_EQ(out.pubsync(), 0);
    ASSERT_EQ(out.calls.size(), 2u);
    EXPECT_EQ(out.calls[1], L"\u20AC");
    EXPECT_EQ(out.pending(), "");
}

TEST(ConsoleOutput, StreamLongerThanBufferKeepsCharactersWhole)
{
    // 1023 ASCII bytes and a euro sign: the buffer fills in the middle of it.
    recording_output out;
    std::ostream os(&out);
    // Byte 1024 is the E2 of the euro sign, so a full buffer ends after one of its three bytes;
    // decoded alone, that byte would give U+FFFD.
    std::string const text = std::string(1023, 'x') + "\xE2\x82\xAC" + std::string(3000, 'y') + "\xC3\xA9";
    os << text << std::flush;
    EXPECT_TRUE(os.good());
    std::wstring const want = std::wstring(1023, L'x') + L"\u20AC" + std::wstring(3000, L'y') + L"\u00E9";
    EXPECT_EQ(out.received(), want);
    for (auto const& call : out.calls)
        EXPECT_LE(call.size(), 1024u);
}

TEST(ConsoleOutput, WriteRefusesMoreThanTheBufferAndSendsEmptyCalls)
{
    recording_output out;
    std::string const big(1025, 'a');
    // One byte over the limit is refused before the console is called, rather than written in
    // part.
    EXPECT_EQ(access::write(out, big.data(), 1025), -1);
    EXPECT_TRUE(out.calls.empty());

    EXPECT_EQ(access::write(out, big.data(), 1024), 1024);
    ASSERT_EQ(out.calls.size(), 1u);
    EXPECT_EQ(out.calls[0].size(), 1024u);

    EXPECT_EQ(access::write(out, big.data(), 0), 0);
    ASSERT_EQ(out.calls.size(), 2u);
    EXPECT_EQ(out.calls[1], L"");

    // An incomplete sequence at the end is not counted as consumed.
    EXPECT_EQ(access::write(out, "ab\xF0\x9F\x98", 5), 2);
    // Two of the five bytes are consumed; the caller has to offer F0 9F 98 again together with
    // what follows.
    EXPECT_EQ(out.calls.back(), L"ab");
}

TEST(ConsoleOutput, OverflowOnEmptyPutAreaStoresTheCharacter)
{
    recording_output out;
    EXPECT_EQ(out.overflow('q'), 0);
    EXPECT_TRUE(out.calls.empty());  // nothing to send yet
    EXPECT_EQ(access::narrow_buffer(out)[0], 'q');
    EXPECT_EQ(out.pending(), "q");

    EXPECT_EQ(out.overflow(std::char_traits<char>::eof()), 0);
    ASSERT_EQ(out.calls.size(), 1u);
    EXPECT_EQ(out.calls[0], L"q");
}

TEST(ConsoleOutput, FailedConsoleWriteKeepsTheBytes)
{
    recording_output out;
    out.sputn("lost?", 5);
    out.fail = true;
    EXPECT_EQ(out.pubsync(), -1);
    // With the console failing, the new character is refused too and must not join the pending
    // bytes.
    EXPECT_EQ(out.overflow('!'), -1);
    EXPECT_EQ(out.pending(), "lost?");

    out.fail = false;
    EXPECT_EQ(out.pubsync(), 0);
    // The recorder stores failing calls too, so received() would repeat the text; the last call is
    // the one that succeeded.
    EXPECT_EQ(out.calls.back(), L"lost?");

    std::ostream os(&out);
    out.fail = true;
    os << "x" << std::flush;
    EXPECT_TRUE(os.bad());
}
