// The 16-character ASCII blocks of the converters: a non-ASCII sequence at
// every position around the block borders gives exactly what the byte-wise
// conversion gives, in the output buffer and in convert_buffer both ways;
// the UTF-8 copy's 16-byte blocks likewise, within text of other scripts.
#include "console_test_support.hpp"

#include <kelvo/talvor/utf.hpp>

#include <gtest/gtest.h>

#include <string>

namespace utf = kelvo::talvor::utf;
using namespace talvor_test;

namespace {

// Cycles through the 95 printable characters from the space to '~': i + offset = 94 gives '~' and
// 95 wraps to the space. Neighbours differ, so a byte lost or moved shows up, and no carriage
// return or other control character gets in.
std::string ascii(std::size_t n, std::size_t offset)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s.push_back(static_cast<char>(' ' + (i + offset) % 95));
    return s;
}

// Holds for ASCII only: each char is converted as a number, so where char is signed a byte from
// 0x80 up would turn into a negative value.
std::wstring widened(std::string const& s)
{
    return std::wstring(s.begin(), s.end());
}

// What the UTF-8 copy of at most limit characters of text should give: the
// byte-wise decoding to wide characters, encoded again.
struct copy_result {
    std::string bytes;
    // Falls short of the text's size when the limit is reached first or the text ends in an
    // incomplete sequence.
    std::size_t consumed = 0;
    // Counted before carriage returns are dropped, so "a\rb" gives 3 characters though only 2
    // bytes may come out.
    std::size_t characters = 0;
};

template <bool DropCarriageReturns>
copy_result copy_by_reference(std::string const& text, std::size_t limit)
{
    // The limit is enforced by the size of this buffer: decoding stops when it is full, and p then
    // tells how much of the text was used.
    std::wstring wide(limit, L'\0');
    char const* p = text.data();
    wchar_t const* const end =
        utf::detail::decode_whole<false>(p, text.data() + text.size(), &wide[0], &wide[0] + limit);
    copy_result r;
    r.consumed = static_cast<std::size_t>(p - text.data());
    r.characters = static_cast<std::size_t>(end - wide.data());
    for (wchar_t const* w = wide.data(); w != end; ++w) {
        char bytes[4];
        if (!DropCarriageReturns || *w != L'\r')
            r.bytes.append(bytes, utf::encode(static_cast<utf::code_point>(*w), bytes));
    }
    return r;
}

template <bool DropCarriageReturns>
void expect_copy_as_reference(std::string const& text, std::size_t limit)
{
    copy_result const want = copy_by_reference<DropCarriageReturns>(text, limit);
    // A malformed byte grows into the three bytes of U+FFFD, so the output can be longer than the
    // text. With four bytes for each one, only the limit or the end of the text stops the copy,
    // never a lack of room.
    std::string out(4 * text.size() + 64, '#');
    char const* p = text.data();
    // Goes in as the most characters allowed and comes back as the number copied.
    std::size_t characters = limit;
    char* const end = utf::detail::copy_whole<DropCarriageReturns>(p, text.data() + text.size(), &out[0],
                                                                   &out[0] + out.size(), characters);
    EXPECT_EQ(out.substr(0, static_cast<std::size_t>(end - out.data())), want.bytes);
    EXPECT_EQ(static_cast<std::size_t>(p - text.data()), want.consumed);
    EXPECT_EQ(characters, want.characters);
}

}  // namespace

TEST(AsciiBlocks, DecodingMatchesTheByteWiseReferenceAtEveryPosition)
{
    struct {
        char const* label;
        std::string sequence;
        std::wstring want;
    } const cases[] = {
        {"2-byte", "\xC3\xA9", L"\u00E9"},
        {"3-byte", "\xE2\x82\xAC", L"\u20AC"},
        {"4-byte", "\xF0\x9F\x98\x80", L"\U0001F600"},
        {"lone trail byte", "\x80", {R}},
        {"lead without its trail", "\xC3", {R}},
        {"overlong 2-byte", "\xC1\xBF", {R, R}},
        {"last 2-byte lead", "\xDF\xBF", L"\u07FF"},
        {"overlong", "\xE0\x80\x80", {R, R, R}},
        {"surrogate", "\xED\xA0\x80", {R, R, R}},
        {"illegal lead", "\xFF", {R}},
    };
    for (auto const& c : cases) {
        for (std::size_t before = 0; before <= 40; ++before) {
            SCOPED_TRACE(testing::Message() << c.label << " after " << before << " ASCII bytes");
            // Head and tail make 43 ASCII bytes at every position, and the tail takes up the cycle
            // where the head left it. At least three bytes follow the sequence, so a lead without
            // its trail is malformed here, not a sequence still waiting for its end.
            std::string const head = ascii(before, 0), tail = ascii(40 - before + 3, before);
            std::string const text = head + c.sequence + tail;
            std::wstring const want = widened(head) + c.want + widened(tail);
            EXPECT_EQ(decode_through_output(text), want);

            std::wstring fast(text.size() + 1, L'#'), reference(text.size() + 1, L'#');
            wchar_t* const fast_end =
                utf::detail::convert_into<true>(&fast[0], fast.size(), text.data(), text.data() + text.size());
            wchar_t* const reference_end = utf::detail::convert_into<false>(&reference[0], reference.size(),
                                                                            text.data(), text.data() + text.size());
            // Fatal, since the distances and substrings below mean nothing with a null end.
            ASSERT_NE(fast_end, nullptr);
            ASSERT_EQ(fast_end - fast.data(), reference_end - reference.data());
            EXPECT_EQ(fast.substr(0, want.size()), want);
            EXPECT_EQ(reference.substr(0, want.size()), want);
        }
    }
}

TEST(AsciiBlocks, SequenceCutShortAfterABlockWaitsForItsEnd)
{
    // 37 is two blocks of 16 and five single characters; the two bytes after them begin a
    // three-byte sequence. The flush still succeeds: it sends the 37 and keeps the two.
    std::string const text = ascii(37, 0) + "\xE2\x82";
    recording_output out;
    out.sputn(text.data(), static_cast<std::streamsize>(text.size()));
    ASSERT_EQ(out.pubsync(), 0);
    EXPECT_EQ(out.received(), widened(ascii(37, 0)));
    EXPECT_EQ(out.pending(), "\xE2\x82");
}

TEST(AsciiBlocks, EncodingMatchesTheByteWiseReferenceAndWritesNothingMore)
{
    // Sequences of two, three and four bytes, two values that are no code points (a surrogate and
    // one out of range), and the smallest value beyond ASCII.
    wchar_t const values[] = {0xE9, 0x20AC, 0x1F600, 0xD800, wchar_t(-1), 0x80};
    for (wchar_t const v : values) {
        for (std::size_t before = 0; before <= 40; ++before) {
            std::wstring const text = widened(ascii(before, 0)) + v + widened(ascii(40 - before, before));
            // Sizes that cut the output inside and after the first blocks, and one that fits.
            for (std::size_t size :
                 {before, before + 1, before + 2, std::size_t(17), std::size_t(33), 4 * text.size() + 1}) {
                SCOPED_TRACE(testing::Message() << "value " << std::hex << unsigned(v) << std::dec << " after "
                                                << before << " ASCII values, buffer " << size);
                // The eight bytes past the size given to the converter are a guard: a block stored
                // where fewer bytes fit would overwrite their '#'.
                std::string fast(size + 8, '#'), reference(size + 8, '#');
                char* const fast_end =
                    utf::detail::convert_into<true>(&fast[0], size, text.data(), text.data() + text.size());
                char* const reference_end =
                    utf::detail::convert_into<false>(&reference[0], size, text.data(), text.data() + text.size());
                EXPECT_EQ(fast_end == nullptr, reference_end == nullptr);
                // Compares the whole strings, guard included, so the two conversions must also
                // leave the same bytes behind when the buffer is too small and both return null.
                EXPECT_EQ(fast, reference);
            }
        }
    }
}

TEST(AsciiBlocks, Utf8CopyMatchesTheWayThroughWideCharactersAtEveryPosition)
{
    // Two-, three- and four-byte characters, so that the blocks are not ASCII.
    std::string background;
    // Each round adds 11 bytes, which shifts the pattern against the 16-byte blocks; eight rounds
    // give 88. The literal is split before the 'a' because a hex escape would take that letter as
    // another digit.
    while (background.size() < 80)
        background += "\xD0\x9F\xE4\xBD\xA0"
                      "a\xF0\x9F\x98\x80 ";
    struct {
        char const* label;
        std::string sequence;
    } const cases[] = {
        {"nothing", ""},
        {"carriage return", "\r"},
        {"lone trail byte", "\x80"},
        {"lead without its trail", "\xC3"},
        {"three-byte lead without its last trail", "\xE2\x82"},
        {"overlong 2-byte", "\xC1\xBF"},
        {"overlong 3-byte", "\xE0\x9F\xBF"},
        {"least 3-byte after E0", "\xE0\xA0\x80"},
        {"surrogate", "\xED\xA0\x80"},
        {"last below the surrogates", "\xED\x9F\xBF"},
        {"overlong 4-byte", "\xF0\x8F\xBF\xBF"},
        {"least 4-byte", "\xF0\x90\x80\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF"},
        {"illegal lead", "\xF5\x80"},
    };
    for (auto const& c : cases) {
        for (std::size_t at = 0; at <= 40; ++at) {
            // The insertion goes by bytes, so it often splits a background character, and both
            // halves then have to be treated as malformed in the same way.
            std::string const text = background.substr(0, at) + c.sequence + background.substr(at);
            // Limits inside the first blocks and past all of them; text cut
            // off inside its last character too.
            for (std::size_t limit : {std::size_t(1), std::size_t(9), std::size_t(17), std::size_t(30), text.size()}) {
                // The background ends in a four-byte character and a space: cutting two bytes
                // leaves F0 9F 98, an incomplete sequence that must stay unconsumed.
                for (std::size_t cut : {std::size_t(0), std::size_t(2)}) {
                    SCOPED_TRACE(testing::Message() << c.label << " at byte " << at << ", at most " << limit
                                                    << " characters, " << cut << " bytes cut off");
                    std::string const cut_text = text.substr(0, text.size() - cut);
                    expect_copy_as_reference<false>(cut_text, limit);
                    expect_copy_as_reference<true>(cut_text, limit);
                }
            }
        }
    }
}

TEST(AsciiBlocks, Utf8CopyCountsLongTextExactly)
{
    // Two-byte characters give every other byte of each block a trail byte,
    // counted lane by lane in bytes: more than 255 blocks of them, and limits
    // on both sides of each count.
    std::string text;
    // 6000 bytes make 375 blocks, enough for a count kept in one byte to wrap if it were not
    // emptied in time.
    for (int i = 0; i < 3000; ++i)
        text += "\xC3\xA9";
    text += "abc";
    // 255 blocks hold 4080 bytes, or 2040 of these characters, hence the limits around 2040. Those
    // around 3000 fall where the text turns to ASCII, 3003 is its exact length, and 10000 is never
    // reached.
    for (std::size_t limit : {1, 2039, 2040, 2041, 2999, 3000, 3001, 3003, 10000}) {
        SCOPED_TRACE(testing::Message() << "at most " << limit << " characters");
        expect_copy_as_reference<false>(text, limit);
    }
}
