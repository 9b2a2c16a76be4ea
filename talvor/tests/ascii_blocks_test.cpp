// The 16-character ASCII blocks of the converters: a non-ASCII sequence at
// every position around the block borders gives exactly what the byte-wise
// conversion gives, in the output buffer and in convert_buffer both ways.
#include "console_test_support.hpp"

#include <kelvo/talvor/utf.hpp>

#include <gtest/gtest.h>

#include <string>

namespace utf = kelvo::talvor::utf;
using namespace talvor_test;

namespace {

std::string ascii(std::size_t n, std::size_t offset)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s.push_back(static_cast<char>(' ' + (i + offset) % 95));
    return s;
}

std::wstring widened(std::string const& s)
{
    return std::wstring(s.begin(), s.end());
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
            std::string const head = ascii(before, 0), tail = ascii(40 - before + 3, before);
            std::string const text = head + c.sequence + tail;
            std::wstring const want = widened(head) + c.want + widened(tail);
            EXPECT_EQ(decode_through_output(text), want);

            std::wstring fast(text.size() + 1, L'#'), reference(text.size() + 1, L'#');
            wchar_t* const fast_end =
                utf::detail::convert_into<true>(&fast[0], fast.size(), text.data(), text.data() + text.size());
            wchar_t* const reference_end = utf::detail::convert_into<false>(&reference[0], reference.size(),
                                                                            text.data(), text.data() + text.size());
            ASSERT_NE(fast_end, nullptr);
            ASSERT_EQ(fast_end - fast.data(), reference_end - reference.data());
            EXPECT_EQ(fast.substr(0, want.size()), want);
            EXPECT_EQ(reference.substr(0, want.size()), want);
        }
    }
}

TEST(AsciiBlocks, SequenceCutShortAfterABlockWaitsForItsEnd)
{
    std::string const text = ascii(37, 0) + "\xE2\x82";
    recording_output out;
    out.sputn(text.data(), static_cast<std::streamsize>(text.size()));
    ASSERT_EQ(out.pubsync(), 0);
    EXPECT_EQ(out.received(), widened(ascii(37, 0)));
    EXPECT_EQ(out.pending(), "\xE2\x82");
}

TEST(AsciiBlocks, EncodingMatchesTheByteWiseReferenceAndWritesNothingMore)
{
    wchar_t const values[] = {0xE9, 0x20AC, 0x1F600, 0xD800, wchar_t(-1), 0x80};
    for (wchar_t const v : values) {
        for (std::size_t before = 0; before <= 40; ++before) {
            std::wstring const text = widened(ascii(before, 0)) + v + widened(ascii(40 - before, before));
            // Sizes that cut the output inside and after the first blocks, and one that fits.
            for (std::size_t size :
                 {before, before + 1, before + 2, std::size_t(17), std::size_t(33), 4 * text.size() + 1}) {
                SCOPED_TRACE(testing::Message() << "value " << std::hex << unsigned(v) << std::dec << " after "
                                                << before << " ASCII values, buffer " << size);
                std::string fast(size + 8, '#'), reference(size + 8, '#');
                char* const fast_end =
                    utf::detail::convert_into<true>(&fast[0], size, text.data(), text.data() + text.size());
                char* const reference_end =
                    utf::detail::convert_into<false>(&reference[0], size, text.data(), text.data() + text.size());
                EXPECT_EQ(fast_end == nullptr, reference_end == nullptr);
                EXPECT_EQ(fast, reference);
            }
        }
    }
}
