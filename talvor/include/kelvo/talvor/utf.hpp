// UTF-8 <-> UTF-32 conversion shared by the library and its header-level
// helpers. Nothing here allocates; invalid input becomes U+FFFD, never an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace kelvo::talvor::utf {

using code_point = std::uint32_t;

// Results of decode() that are not code points.
constexpr code_point illegal = 0xFFFFFFFFu;
constexpr code_point incomplete = 0xFFFFFFFEu;

constexpr code_point replacement_char = 0xFFFD;

constexpr bool is_valid_code_point(code_point c) noexcept
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// A wide value read as unsigned, so that negative values count as too large.
constexpr code_point valid_or_replacement(wchar_t w) noexcept
{
    code_point const c = static_cast<code_point>(w);
    return is_valid_code_point(c) ? c : replacement_char;
}

// Bytes of the UTF-8 form of a valid code point.
constexpr std::size_t utf8_width(code_point c) noexcept
{
    return c <= 0x7F ? 1 : c <= 0x7FF ? 2 : c <= 0xFFFF ? 3 : 4;
}

namespace detail {

constexpr bool is_trail(unsigned b) noexcept
{
    return (b & 0xC0) == 0x80;
}

}  // namespace detail

// Decodes one code point from [p, end) and advances p past the bytes it used.
// A sequence cut short by end gives incomplete and consumes nothing, so that
// the caller can wait for the rest. An illegal lead byte is consumed alone; a
// byte that should have been a trail byte is left for the next call, as are
// the trail bytes of an overlong form, a surrogate or a value above U+10FFFF,
// so no well-formed character after a bad sequence is lost.
inline code_point decode(char const*& p, char const* end) noexcept
{
    using detail::is_trail;
    if (p == end)
        return incomplete;
    unsigned const lead = static_cast<unsigned char>(p[0]);
    if (lead < 0x80) {
        ++p;
        return lead;
    }
    std::size_t const trail = lead < 0xC2 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF5 ? 3 : 0;
    if (trail == 0) {
        ++p;
        return illegal;
    }
    std::size_t const available = static_cast<std::size_t>(end - p) - 1;
    if (available < trail) {
        // The bytes that are there must still be trail bytes to wait for more.
        for (std::size_t i = 1; i <= available; ++i)
            if (!is_trail(static_cast<unsigned char>(p[i]))) {
                p += i;
                return illegal;
            }
        return incomplete;
    }
    // Each length spelled out: the complete case, the common one, has no loop.
    unsigned const b1 = static_cast<unsigned char>(p[1]);
    if (!is_trail(b1)) {
        p += 1;
        return illegal;
    }
    if (trail == 1) {  // leads from C2 on cannot be overlong
        p += 2;
        return (lead & 0x1F) << 6 | (b1 & 0x3F);
    }
    unsigned const b2 = static_cast<unsigned char>(p[2]);
    if (!is_trail(b2)) {
        p += 2;
        return illegal;
    }
    if (trail == 2) {
        code_point const c = (lead & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F);
        if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) {
            ++p;
            return illegal;
        }
        p += 3;
        return c;
    }
    unsigned const b3 = static_cast<unsigned char>(p[3]);
    if (!is_trail(b3)) {
        p += 3;
        return illegal;
    }
    code_point const c = (lead & 0x07) << 18 | (b1 & 0x3F) << 12 | (b2 & 0x3F) << 6 | (b3 & 0x3F);
    if (c < 0x10000 || c > 0x10FFFF) {
        ++p;
        return illegal;
    }
    p += 4;
    return c;
}

// Writes the UTF-8 form of a valid code point at out and returns its end.
inline char* encode(code_point c, char* out) noexcept
{
    if (c <= 0x7F) {
        *out++ = static_cast<char>(c);
    } else if (c <= 0x7FF) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0xFFFF) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

namespace detail {

// convert_buffer's work; returns the end of the output (its terminating zero)
// or null when the output did not fit.
template <class CharOut, class CharIn>
CharOut* convert_into(CharOut* buffer, std::size_t buffer_size, CharIn const* begin, CharIn const* end) noexcept
{
    static_assert((std::is_same_v<CharOut, char> && std::is_same_v<CharIn, wchar_t>) ||
                      (std::is_same_v<CharOut, wchar_t> && std::is_same_v<CharIn, char>),
                  "conversion is between UTF-8 char and UTF-32 wchar_t");
    if (buffer_size == 0)
        return nullptr;
    std::size_t room = buffer_size - 1;  // the terminating zero always fits
    CharOut* out = buffer;
    if constexpr (std::is_same_v<CharOut, char>) {
        for (; begin != end; ++begin) {
            code_point const c = valid_or_replacement(*begin);
            std::size_t const w = utf8_width(c);
            if (w > room) {
                *out = 0;
                return nullptr;
            }
            out = encode(c, out);
            room -= w;
        }
    } else {
        while (begin != end) {
            code_point c = decode(begin, end);
            if (c == incomplete) {
                c = replacement_char;  // a truncated sequence ends the source
                begin = end;
            } else if (c == illegal) {
                c = replacement_char;
            }
            if (room == 0) {
                *out = 0;
                return nullptr;
            }
            *out++ = static_cast<wchar_t>(c);
            --room;
        }
    }
    *out = 0;
    return out;
}

}  // namespace detail

// Converts [begin, end) into a zero-terminated string in buffer: UTF-32 to
// UTF-8 (convert_buffer<char, wchar_t>) or UTF-8 to UTF-32. Returns buffer,
// or null when the output did not fit (the partial output stays, terminated).
template <class CharOut, class CharIn>
CharOut* convert_buffer(CharOut* buffer, std::size_t buffer_size, CharIn const* begin, CharIn const* end) noexcept
{
    return detail::convert_into(buffer, buffer_size, begin, end) ? buffer : nullptr;
}

}  // namespace kelvo::talvor::utf
