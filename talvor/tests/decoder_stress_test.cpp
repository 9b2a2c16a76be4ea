// A decoder stress text of our own, section by section: boundary values,
// malformed sequences, overlong forms and surrogates, each checked for its
// exact output and count of U+FFFD through the console output buffer.
#include "console_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace talvor_test;

namespace {

// One input and the exact output wanted for it. Both are string objects with a length of their
// own, because a case may hold a zero byte, at which a C string would end.
struct stress_case {
    char const* label;
    std::string in;
    std::wstring want;
};

// Both bounds are included, and each byte is followed by after unless that is zero: range(0xC0,
// 0xDF, ' ') gives 32 leads and 32 spaces, 64 bytes. The counter is an int, so a last of 0xFF
// still ends the loop.
std::string range(int first, int last, char after = 0)
{
    std::string s;
    for (int b = first; b <= last; ++b) {
        s.push_back(static_cast<char>(b));
        if (after)
            s.push_back(after);
    }
    return s;
}

std::wstring repeat(std::size_t n, std::wstring const& unit)
{
    std::wstring s;
    for (std::size_t i = 0; i < n; ++i)
        s += unit;
    return s;
}

// The wanted counts follow one rule: the longest start of a valid sequence becomes one U+FFFD, and
// a byte that can neither start nor continue one becomes its own. E2 82 20 gives one replacement
// and the space, as E2 82 could still have become a character. E0 80 AF gives three, as 80 is no
// valid second byte after E0, which leaves 80 and AF as stray trail bytes.
std::vector<stress_case> stress_text()
{
    return {
        // Boundary values: first and last of each length, and around the gaps.
        {"first 1-byte", bytes({0x00}), {L'\0'}},
        {"first 2-byte", bytes({0xC2, 0x80}), L"\u0080"},
        {"first 3-byte", bytes({0xE0, 0xA0, 0x80}), L"\u0800"},
        {"first 4-byte", bytes({0xF0, 0x90, 0x80, 0x80}), L"\U00010000"},
        {"last 1-byte", bytes({0x7F}), L"\u007F"},
        {"last 2-byte", bytes({0xDF, 0xBF}), L"\u07FF"},
        {"last 3-byte", bytes({0xEF, 0xBF, 0xBF}), L"\uFFFF"},
        {"last code point", bytes({0xF4, 0x8F, 0xBF, 0xBF}), L"\U0010FFFF"},
        {"before surrogates", bytes({0xED, 0x9F, 0xBF}), L"\uD7FF"},
        {"after surrogates", bytes({0xEE, 0x80, 0x80}), L"\uE000"},
        {"U+FFFD itself", bytes({0xEF, 0xBF, 0xBD}), {R}},
        {"noncharacter U+FFFE", bytes({0xEF, 0xBF, 0xBE}), L"\uFFFE"},
        {"just above U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80}), {R, R, R, R}},
        {"5-byte form", bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), repeat(5, {R})},
        {"6-byte form", bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}), repeat(6, {R})},

        // Malformed: stray trail bytes, leads without trails, impossible bytes.
        {"first trail byte", bytes({0x80}), {R}},
        {"last trail byte", bytes({0xBF}), {R}},
        {"trail bytes 80 BF 80 BF", bytes({0x80, 0xBF, 0x80, 0xBF}), repeat(4, {R})},
        {"all 64 trail bytes", range(0x80, 0xBF), repeat(64, {R})},
        {"2-byte leads, each then a space", range(0xC0, 0xDF, ' '), repeat(32, {R, L' '})},
        {"3-byte leads, each then a space", range(0xE0, 0xEF, ' '), repeat(16, {R, L' '})},
        {"4-byte leads, each then a space", range(0xF0, 0xF7, ' '), repeat(8, {R, L' '})},
        {"5-byte leads, each then a space", range(0xF8, 0xFB, ' '), repeat(4, {R, L' '})},
        {"6-byte leads, each then a space", range(0xFC, 0xFD, ' '), repeat(2, {R, L' '})},
        {"2-byte without its last byte", bytes({0xC2, 0x20}), {R, L' '}},
        {"3-byte without its last byte", bytes({0xE2, 0x82, 0x20}), {R, L' '}},
        {"4-byte without its last byte", bytes({0xF0, 0x9F, 0x98, 0x20}), {R, L' '}},
        {"truncated sequences back to back", bytes({0xC2, 0xE2, 0x82, 0xF0, 0x9F, 0x98, 0x20}), {R, R, R, L' '}},
        {"impossible bytes FE FF", bytes({0xFE, 0xFF, 0xFE, 0xFE, 0xFF, 0xFF}), repeat(6, {R})},
        {"letter after a lead", bytes({0xC3, 0x41}), {R, L'A'}},

        // Overlong forms: every byte of the form is replaced.
        {"overlong / in 2 bytes", bytes({0xC0, 0xAF}), {R, R}},
        {"overlong / in 3 bytes", bytes({0xE0, 0x80, 0xAF}), {R, R, R}},
        {"overlong / in 4 bytes", bytes({0xF0, 0x80, 0x80, 0xAF}), repeat(4, {R})},
        {"largest overlong 2-byte", bytes({0xC1, 0xBF}), {R, R}},
        {"largest overlong 3-byte", bytes({0xE0, 0x9F, 0xBF}), {R, R, R}},
        {"largest overlong 4-byte", bytes({0xF0, 0x8F, 0xBF, 0xBF}), repeat(4, {R})},
        {"overlong NUL in 2 bytes", bytes({0xC0, 0x80}), {R, R}},
        {"overlong NUL in 3 bytes", bytes({0xE0, 0x80, 0x80}), {R, R, R}},
        {"overlong NUL in 4 bytes", bytes({0xF0, 0x80, 0x80, 0x80}), repeat(4, {R})},

        // Surrogates, single and paired: three replacements per surrogate.
        {"U+D800", bytes({0xED, 0xA0, 0x80}), {R, R, R}},
        {"U+DB7F", bytes({0xED, 0xAD, 0xBF}), {R, R, R}},
        {"U+DBFF", bytes({0xED, 0xAF, 0xBF}), {R, R, R}},
        {"U+DC00", bytes({0xED, 0xB0, 0x80}), {R, R, R}},
        {"U+DFFF", bytes({0xED, 0xBF, 0xBF}), {R, R, R}},
        {"pair U+D800 U+DC00", bytes({0xED, 0xA0, 0x80, 0xED, 0xB0, 0x80}), repeat(6, {R})},
        {"pair U+DBFF U+DFFF", bytes({0xED, 0xAF, 0xBF, 0xED, 0xBF, 0xBF}), repeat(6, {R})},
    };
}

// Counts U+FFFD whether it was decoded from valid bytes or put in for malformed ones, so a result
// is compared with the count in the wanted text, not with a number of errors.
std::size_t replacements(std::wstring const& s)
{
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), R));
}

}  // namespace

TEST(DecoderStress, EachSectionGivesItsReplacements)
{
    for (auto const& c : stress_text()) {
        SCOPED_TRACE(c.label);
        // A trailing letter shows that nothing after the case is swallowed.
        std::wstring const got = decode_through_output(c.in + "|");
        // The letter also ends a sequence that a case leaves open; without it such bytes would
        // stay pending and be missing from the result.
        EXPECT_EQ(got, c.want + L"|");
        EXPECT_EQ(replacements(got), replacements(c.want));
    }
}

TEST(DecoderStress, WholeTextInOneStreamGivesTheSameCounts)
{
    // The whole text through one stream: cases meet across 1024-byte flushes.
    std::string text;
    std::wstring want;
    // One round is 319 bytes of cases and 46 newlines, 365 in all, so 20 rounds make 7300 bytes,
    // several times the 1024-byte limit. As 1024 is no multiple of 365, the buffer fills at
    // different places in the text.
    for (int round = 0; round < 20; ++round)
        for (auto const& c : stress_text()) {
            // The newline keeps neighbours apart: a case ending in a lead would otherwise join a
            // following one that starts with trail bytes, and the wanted text could not be put
            // together case by case.
            text += c.in + "\n";
            want += c.want + L"\n";
        }
    recording_output out;
    std::ostream os(&out);
    os << text << std::flush;
    // The counts come first because two numbers are easier to read in a failure than two long
    // texts.
    EXPECT_EQ(replacements(out.received()), replacements(want));
    EXPECT_EQ(out.received(), want);
    // Shows that the text really was split; in a single call no case would have met a flush.
    EXPECT_GT(out.calls.size(), 1u);
}
