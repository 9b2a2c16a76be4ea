// Wide to UTF-8 conversion into caller buffers and into strings: encoding of
// every length, replacement of invalid values, and outputs that do not fit.
#include <kelvo/talvor/convert.hpp>
#include <kelvo/talvor/utf.hpp>

#include "utf8_stack_buffer.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace utf = kelvo::talvor::utf;
using kelvo::talvor::detail::utf8_stack_buffer;

namespace {

// Fills the buffer first, so that a byte the conversion should not write shows.
struct guarded_buffer {
    // Sixteen bytes exceed the longest expected output here, 8 bytes plus the terminator, so some
    // of the fill is left to check in every case.
    char data[16];
    guarded_buffer() { std::memset(data, '#', sizeof data); }
};

}  // namespace

TEST(ConvertBuffer, EncodesAndReplaces)
{
    // The inputs need a 32-bit wchar_t: 0x110000 lies just past the last code point and
    // wchar_t(-1) has all bits set. The last expected string is written in two pieces because an
    // "a" directly after \xBD would be read as one more hex digit.
    struct {
        std::wstring in;
        std::string want;
    } const cases[] = {
        {L"", ""},
        {L"\u007F", "\x7F"},
        {L"\u0080\u07FF", "\xC2\x80\xDF\xBF"},
        {L"\u0800\uFFFF", "\xE0\xA0\x80\xEF\xBF\xBF"},
        {L"\U00010000\U0010FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {{wchar_t(0xD800)}, "\xEF\xBF\xBD"},
        {{wchar_t(0xDFFF)}, "\xEF\xBF\xBD"},
        {{wchar_t(0x110000)}, "\xEF\xBF\xBD"},
        {{wchar_t(-1), L'a'},
         "\xEF\xBF\xBD"
         "a"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "values " << c.in.size() << " first " << std::hex
                                        << (c.in.empty() ? 0u : unsigned(c.in[0])));
        guarded_buffer b;
        // This is an ASSERT because the next line reads the buffer as a terminated string, which
        // holds only if the call succeeded.
        ASSERT_EQ(utf::convert_buffer(b.data, sizeof b.data, c.in.data(), c.in.data() + c.in.size()), b.data);
        EXPECT_EQ(std::string(b.data), c.want);
        // The terminator sits at want.size(), so this is the first byte past it. For U+0080 U+07FF
        // the output takes bytes 0 to 3, the zero is byte 4 and byte 5 must still be '#'.
        EXPECT_EQ(b.data[c.want.size() + 1], '#');
    }
}

TEST(ConvertBuffer, OutputThatDoesNotFitIsTerminatedAndNull)
{
    wchar_t const euro[] = L"\u20AC";
    wchar_t const ab_euro[] = L"ab\u20AC";
    // The size counts the terminator: three bytes of euro sign need size 4. With size 5, "ab"
    // leaves room for two more bytes, so the euro sign is dropped whole and "ab" is kept. n is
    // separate from the text so that an empty range can be given too.
    struct {
        char const* label;
        std::size_t size;
        wchar_t const* in;
        std::size_t n;
        bool fits;
        std::string want;
    } const cases[] = {
        {"size 1, non-empty", 1, euro, 1, false, ""},
        {"size 1, empty", 1, euro, 0, true, ""},
        {"room for 2, one 3-byte value", 3, euro, 1, false, ""},
        {"room for 3, one 3-byte value", 4, euro, 1, true, "\xE2\x82\xAC"},
        {"partial output stays", 5, ab_euro, 3, false, "ab"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        guarded_buffer b;
        char* const r = utf::convert_buffer(b.data, c.size, c.in, c.in + c.n);
        EXPECT_EQ(r, c.fits ? b.data : nullptr);
        EXPECT_EQ(std::string(b.data), c.want);
        // The real array is larger than the size passed, so a write one past that size lands on a
        // '#' and is caught.
        EXPECT_EQ(b.data[c.size], '#');
    }

    guarded_buffer b;
    // With size 0 there is no room even for the terminator, so nothing may be written.
    EXPECT_EQ(utf::convert_buffer(b.data, 0, euro, euro + 1), nullptr);
    EXPECT_EQ(b.data[0], '#');
}

TEST(ConvertBuffer, DecodesUtf8IntoWideCharacters)
{
    // Four valid characters of 1 to 4 bytes, then a lead byte followed by a letter, then two bytes
    // of a three-byte sequence. The letter must survive as itself.
    std::string const in = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC3\x41\xE2\x82";
    wchar_t out[16];
    ASSERT_EQ(utf::convert_buffer(out, 16, in.data(), in.data() + in.size()), out);
    // The truncated euro sign at the end is one U+FFFD.
    EXPECT_EQ(std::wstring(out), L"a\u00E9\u20AC\U0001F600\uFFFDA\uFFFD");
    // The size is in wide characters, not bytes: 3 leaves room for two and the terminator. The
    // terminator replaces the euro sign left in out by the first call.
    EXPECT_EQ(utf::convert_buffer(out, 3, in.data(), in.data() + in.size()), nullptr);
    EXPECT_EQ(std::wstring(out), L"a\u00E9");
}

TEST(WidenNarrow, RoundTripMixedScripts)
{
    std::string const text = "Gr\xC3\xBC\xC3\x9F"
                             "e \xD0\xBC\xD0\xB8\xD1\x80 \xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xBF\xCF\x82 "
                             "\xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x8C\x8D";
    std::wstring const wide = kelvo::talvor::widen(text);
    // Comparing with a literal catches errors that a round trip would cancel out.
    EXPECT_EQ(wide, L"Gr\u00FC\u00DFe \u043C\u0438\u0440 \u03BA\u03CC\u03C3\u03BC\u03BF\u03C2 \u4E16\u754C \U0001F30D");
    EXPECT_EQ(kelvo::talvor::narrow(wide), text);
    EXPECT_EQ(kelvo::talvor::narrow(wide.c_str()), text);
    EXPECT_EQ(kelvo::talvor::widen(text.c_str()), wide);
}

TEST(WidenNarrow, EmbeddedZerosAndInvalidInput)
{
    // The explicit length keeps the zero and the "b"; from the literal alone the string would be
    // just "a".
    std::string const with_zero("a\0b", 3);
    EXPECT_EQ(kelvo::talvor::widen(with_zero), std::wstring(L"a\0b", 3));
    EXPECT_EQ(kelvo::talvor::narrow(std::wstring(L"a\0b", 3)), with_zero);
    EXPECT_EQ(kelvo::talvor::widen("\xFF"
                                   "x\xED\xA0\x80"),
              L"\uFFFDx\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(kelvo::talvor::narrow(std::wstring{wchar_t(0xDC00), L'y'}), "\xEF\xBF\xBDy");
    EXPECT_EQ(kelvo::talvor::widen(""), L"");
}

TEST(Utf8StackBuffer, InlineUpToTheArrayThenAllocated)
{
    // The array must hold the UTF-8 bytes and the terminator, whatever the number of wide
    // characters: 127 times U+00E9 needs 254 + 1 bytes and fits in 256, while 128 times needs 257
    // and does not.
    struct {
        char const* label;
        std::wstring in;
        bool inline_array;
    } const cases[] = {
        {"255 ASCII", std::wstring(255, L'a'), true},
        {"256 ASCII", std::wstring(256, L'a'), false},
        {"127 x U+00E9 (254 bytes)", std::wstring(127, L'\u00E9'), true},
        {"128 x U+00E9 (256 bytes)", std::wstring(128, L'\u00E9'), false},
        {"200 x U+00E9", std::wstring(200, L'\u00E9'), false},
        {"empty", L"", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        utf8_stack_buffer<256> const b(c.in.c_str());
        EXPECT_EQ(b.is_inline(), c.inline_array);
        EXPECT_EQ(std::string(b.c_str()), kelvo::talvor::narrow(c.in));
    }
    // A null source stays null, unlike the empty string above, which gives "".
    utf8_stack_buffer<16> const null_source(nullptr);
    EXPECT_EQ(null_source.c_str(), nullptr);
}
