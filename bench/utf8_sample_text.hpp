// The sample texts of the UTF-8 benchmarks, each one line repeated.
#pragma once

#include <cstddef>
#include <string>

namespace utf8_sample {

// English prose in plain ASCII, as most console text is.
inline constexpr char ascii_only_line[] =
    "The quick brown fox jumps over the lazy dog near the cafe; a naive reader pays "
    "5 euros for the resume and walks home through the quiet evening streets.\n";

// English prose with the occasional accented letter and symbol.
inline constexpr char ascii_heavy_line[] =
    "The quick brown fox jumps over the lazy dog near the caf\xC3\xA9; a na\xC3\xAFve reader pays "
    "\xE2\x82\xAC"
    "5 for the r\xC3\xA9sum\xC3\xA9 and walks home through the quiet evening streets.\n";

// Latin, Cyrillic, Greek, CJK, Arabic and emoji in one line.
inline constexpr char mixed_scripts_line[] =
    "Hello \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xCE\x93\xCE\xB5\xCE\xB9\xCE\xAC "
    "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C \xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF "
    "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xF0\x9F\x98\x80\xF0\x9F\x8C\x8D caf\xC3\xA9\n";

// As many whole copies of line as fit in bytes.
inline std::string repeat_to_size(std::string const& line, std::size_t bytes)
{
    std::string s;
    s.reserve(bytes);
    while (s.size() + line.size() <= bytes)
        s += line;
    return s;
}

// Line repeated to Bytes, made on first use.
template <char const* Line, std::size_t Bytes>
std::string const& text()
{
    static std::string const s = repeat_to_size(Line, Bytes);
    return s;
}

}  // namespace utf8_sample
