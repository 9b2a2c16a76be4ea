// UTF-8 <-> UTF-32 conversion shared by the library and its header-level
// helpers. Nothing here allocates; invalid input becomes U+FFFD, never an error.
// Runs of ASCII go 16 characters at a time with SSE2, which every x86-64 has.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace kelvo::talvor::utf {

// A Unicode scalar value, or one of the markers below.
using code_point = std::uint32_t;

// Results of decode() that are not code points.
// @{
constexpr code_point illegal = 0xFFFFFFFFu;
constexpr code_point incomplete = 0xFFFFFFFEu;
// @}

// U+FFFD, which stands for whatever cannot be decoded or encoded.
constexpr code_point replacement_char = 0xFFFD;

// Whether c is a Unicode scalar value: at most U+10FFFF and no surrogate.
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
// Always inlined: in the conversion loops the call and its spills cost more
// than the decoding.
[[gnu::always_inline]] inline code_point decode(char const*& p, char const* end) noexcept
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

// Widens the ASCII bytes at the start of [p, p + n) into out and returns how
// many there were. Whole blocks of 16 are widened and stored, also the one
// with the first non-ASCII byte, so out[count, n) may be overwritten too; a
// tail shorter than a block goes byte by byte.
inline std::size_t widen_ascii(char const* p, std::size_t n, wchar_t* out) noexcept
{
    std::size_t i = 0;
    __m128i const zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        __m128i const bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p + i));
        __m128i const low = _mm_unpacklo_epi8(bytes, zero);
        __m128i const high = _mm_unpackhi_epi8(bytes, zero);
        __m128i* const to = reinterpret_cast<__m128i*>(out + i);
        _mm_storeu_si128(to, _mm_unpacklo_epi16(low, zero));
        _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(low, zero));
        _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(high, zero));
        _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(high, zero));
        if (unsigned const non_ascii = static_cast<unsigned>(_mm_movemask_epi8(bytes)))
            return i + static_cast<std::size_t>(__builtin_ctz(non_ascii));
    }
    for (; i < n && static_cast<unsigned char>(p[i]) < 0x80; ++i)
        out[i] = static_cast<wchar_t>(p[i]);
    return i;
}

// Narrows the wide values below 0x80 at the start of [p, p + n) into out and
// returns how many there were; with StopAtCarriageReturn, a carriage return
// ends the run too. Only blocks of 16 that are such values throughout are
// stored whole, so nothing is written past the returned count.
template <bool StopAtCarriageReturn = false>
std::size_t narrow_ascii(wchar_t const* p, std::size_t n, char* out) noexcept
{
    std::size_t i = 0;
    // Any bit above the low seven, the sign included, makes a value non-ASCII.
    __m128i const above_ascii = _mm_set1_epi32(~0x7F);
    [[maybe_unused]] __m128i const carriage_return = _mm_set1_epi32('\r');
    for (; i + 16 <= n; i += 16) {
        __m128i const* const from = reinterpret_cast<__m128i const*>(p + i);
        __m128i const a = _mm_loadu_si128(from);
        __m128i const b = _mm_loadu_si128(from + 1);
        __m128i const c = _mm_loadu_si128(from + 2);
        __m128i const d = _mm_loadu_si128(from + 3);
        __m128i const any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, above_ascii), _mm_setzero_si128())) != 0xFFFF)
            break;
        if constexpr (StopAtCarriageReturn) {
            __m128i const ab = _mm_or_si128(_mm_cmpeq_epi32(a, carriage_return), _mm_cmpeq_epi32(b, carriage_return));
            __m128i const cd = _mm_or_si128(_mm_cmpeq_epi32(c, carriage_return), _mm_cmpeq_epi32(d, carriage_return));
            if (_mm_movemask_epi8(_mm_or_si128(ab, cd)) != 0)
                break;
        }
        // Values below 0x80 pass both saturating packs unchanged.
        __m128i const bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    }
    for (; i < n && static_cast<code_point>(p[i]) < 0x80 && !(StopAtCarriageReturn && p[i] == '\r'); ++i)
        out[i] = static_cast<char>(p[i]);
    return i;
}

// Decodes the whole characters of [from, end) into [out, out_end) and advances
// from past them; returns the end of the output, past which the rest of
// [out, out_end) may have been overwritten. It stops when the input is used
// up, the output is full, or at a sequence cut short by end (from stays at it).
// Illegal sequences become U+FFFD. AsciiBlocks = false is the byte-wise
// reference, whose output the block path must match exactly.
template <bool AsciiBlocks = true>
wchar_t* decode_whole(char const*& from, char const* end, wchar_t* out, wchar_t* out_end) noexcept
{
    char const* p = from;  // a local, so that stores to out need not reload it
    while (p != end && out != out_end) {
        if constexpr (AsciiBlocks) {
            if (static_cast<unsigned char>(*p) < 0x80) {
                // A lone ASCII byte, such as a space between words of another
                // script, is not worth a block.
                if (end - p < 2 || static_cast<unsigned char>(p[1]) >= 0x80) {
                    *out++ = static_cast<wchar_t>(*p++);
                    continue;
                }
                std::size_t const room = static_cast<std::size_t>(out_end - out);
                std::size_t const left = static_cast<std::size_t>(end - p);
                std::size_t const n = widen_ascii(p, left < room ? left : room, out);
                p += n;
                out += n;
                continue;
            }
            // Two-byte characters, the commonest after ASCII in European
            // scripts, and three-byte ones of the leads that admit any trail
            // bytes (all but E0 and ED), as in CJK text, checked in fewer
            // steps than decode() takes.
            unsigned const lead = static_cast<unsigned char>(*p);
            if (lead - 0xC2 < 0x1E && end - p >= 2 && is_trail(static_cast<unsigned char>(p[1]))) {
                *out++ = static_cast<wchar_t>((lead & 0x1F) << 6 | (static_cast<unsigned char>(p[1]) & 0x3F));
                p += 2;
                continue;
            }
            if (lead - 0xE1 < 0x0F && lead != 0xED && end - p >= 3) {
                unsigned const b1 = static_cast<unsigned char>(p[1]);
                unsigned const b2 = static_cast<unsigned char>(p[2]);
                if (is_trail(b1) && is_trail(b2)) {
                    *out++ = static_cast<wchar_t>((lead & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F));
                    p += 3;
                    continue;
                }
            }
        }
        code_point const c = decode(p, end);
        if (c == incomplete)
            break;
        *out++ = static_cast<wchar_t>(c == illegal ? replacement_char : c);
    }
    from = p;
    return out;
}

// Copies blocks of 16 bytes from p, a character boundary, to out while they
// hold valid UTF-8 (and no carriage return, with DropCarriageReturns), at
// most blocks of them; returns how many bytes of whole characters that is.
// On entry characters is how many to take at most, on return how many were
// taken: the copy ends at that count, in the middle of a block if need be.
// A character that the last block cuts short is left out, as is everything
// from a block that fails; p[0, 16 * blocks) is read and as much of out
// written. Each block is checked at once, against the three bytes before
// it, so no block waits for the one before: a byte must be a trail byte
// exactly when one of the three before it is a lead that asks for it, and a
// lead's second byte rules out overlong forms, surrogates and values above
// U+10FFFF. Signed, trail bytes are -128 ... -65 and the leads of longer
// characters -64 ... -1.
template <bool DropCarriageReturns>
inline std::size_t copy_valid_blocks(char const* p, std::size_t blocks, char* out, std::size_t& characters) noexcept
{
    auto const byte = [](unsigned v) { return _mm_set1_epi8(static_cast<char>(v)); };
    auto const below = [](__m128i x, int v) { return _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(v))); };
    auto const above = [](__m128i x, int v) { return _mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(v))); };
    auto const is = [](__m128i x, unsigned v) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(v))); };
    auto const load = [](char const* at) { return _mm_loadu_si128(reinterpret_cast<__m128i const*>(at)); };
    __m128i const zero = _mm_setzero_si128();
    std::size_t const limit = characters;
    // Trail bytes per lane since counted, a byte each: counted at least
    // every 255 blocks, and wherever the limit may be reached. A block holds
    // 16 characters at most, so the blocks before count_at cannot reach it.
    __m128i trail_counts = zero;
    std::size_t counted_blocks = 0, counted_characters = 0;
    std::size_t count_at = std::min<std::size_t>(limit / 16, 255);
    auto const count = [&](std::size_t done) {
        __m128i const sums = _mm_sad_epu8(trail_counts, zero);
        std::size_t const trails =
            static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) + static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
        counted_characters += 16 * (done - counted_blocks) - trails;
        counted_blocks = done;
        trail_counts = zero;
    };
    // Whether a character that starts in the three bytes before q, which
    // passed, goes on past them; an ASCII byte last ends all of them.
    auto const cut_short_before = [](char const* q) {
        unsigned const last = static_cast<unsigned char>(q[-1]);
        return last >= 0x80 &&
               (last >= 0xC0 || static_cast<unsigned char>(q[-2]) >= 0xE0 || static_cast<unsigned char>(q[-3]) >= 0xF0);
    };
    std::size_t done = 0;
    for (; done < blocks; ++done) {
        char const* const q = p + 16 * done;
        __m128i const a = load(q);
        __m128i const carriage_returns = DropCarriageReturns ? is(a, '\r') : zero;
        __m128i trail = zero;
        if (_mm_movemask_epi8(_mm_or_si128(a, carriage_returns)) == 0) {
            if (done != 0 && cut_short_before(q))
                break;
        } else {
            // The three bytes before each: loaded, but in front of p, where
            // nothing may be read, shifted in from the block itself.
            __m128i const before1 = done == 0 ? _mm_slli_si128(a, 1) : load(q - 1);
            __m128i const before2 = done == 0 ? _mm_slli_si128(a, 2) : load(q - 2);
            __m128i const before3 = done == 0 ? _mm_slli_si128(a, 3) : load(q - 3);
            // Nonzero where a lead one, two or three bytes before asks for a trail byte here.
            __m128i const asked =
                _mm_or_si128(_mm_subs_epu8(before1, byte(0xBF)),
                             _mm_or_si128(_mm_subs_epu8(before2, byte(0xDF)), _mm_subs_epu8(before3, byte(0xEF))));
            trail = below(a, -64);
            __m128i bad = _mm_or_si128(carriage_returns, _mm_cmpeq_epi8(trail, _mm_cmpeq_epi8(asked, zero)));
            bad = _mm_or_si128(bad, is(_mm_and_si128(a, byte(0xFE)), 0xC0));              // leads C0, C1
            bad = _mm_or_si128(bad, _mm_cmpgt_epi8(_mm_subs_epu8(a, byte(0xF4)), zero));  // F5 ... FF
            // The second bytes of E0 and F0 must be at least A0 and 90, of
            // ED and F4 below A0 and 90: the 0x10 of F0 and F4, added to the
            // byte, makes both bounds A0.
            __m128i const second = _mm_add_epi8(a, _mm_and_si128(before1, byte(0x10)));
            __m128i const at_least = is(_mm_and_si128(before1, byte(0xEF)), 0xE0);  // E0, F0
            __m128i const below_bound = _mm_or_si128(is(before1, 0xED), is(before1, 0xF4));
            __m128i const from_a0 = above(second, -97);
            bad =
                _mm_or_si128(bad, _mm_and_si128(_mm_or_si128(at_least, below_bound), _mm_xor_si128(from_a0, at_least)));
            if (_mm_movemask_epi8(bad) != 0)
                break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * done), a);
        if (done == count_at) {
            count(done);
            // The bytes where this block's characters start: past the ones
            // still to take, the first one left is where the copy ends.
            std::size_t const left = limit - counted_characters;
            auto starts = static_cast<std::uint32_t>(~_mm_movemask_epi8(trail) & 0xFFFF);
            for (std::size_t n = left; n != 0 && starts != 0; --n)
                starts &= starts - 1;
            if (starts != 0) {
                characters = limit;
                return 16 * done + static_cast<std::size_t>(__builtin_ctz(starts));
            }
            // This block takes 16 characters at most of those left.
            count_at = done + std::min<std::size_t>(std::max<std::size_t>(left / 16, 1), 255);
        }
        trail_counts = _mm_sub_epi8(trail_counts, trail);
    }
    count(done);
    std::size_t bytes = 16 * done;
    characters = counted_characters;
    if (done != 0 && cut_short_before(p + bytes)) {
        // The lead of the character cut short is the last byte that is not a
        // trail byte; its trail bytes were counted, the character not.
        while (is_trail(static_cast<unsigned char>(p[bytes - 1])))
            --bytes;
        --bytes;
        --characters;
    }
    return bytes;
}

// Copies the whole characters of [from, end) into [out, out_end) as UTF-8
// and advances from past them: the bytes that decode_whole followed by
// encode() would give, without the wide characters between. Valid sequences
// are copied as they stand, illegal ones become U+FFFD; with
// DropCarriageReturns a carriage return is taken but gives no byte. On entry
// characters is how many to take at most, on return how many were taken,
// carriage returns and replacements counted. It stops when the input is used
// up, at that count, when fewer than 4 bytes of room are left, or at a
// sequence cut short by end (from stays at it). Returns the end of the
// output, past which the rest of [out, out_end) may have been overwritten.
template <bool DropCarriageReturns = false>
char* copy_whole(char const*& from, char const* end, char* out, char* out_end, std::size_t& characters) noexcept
{
    char const* p = from;
    std::size_t taken = 0;
    std::size_t const limit = characters;
    [[maybe_unused]] __m128i const carriage_return = _mm_set1_epi8('\r');
    constexpr std::ptrdiff_t longest = 4;  // bytes of the longest character
    // Blocks that stopped early are tried again 16 bytes on: the bytes up to
    // the block that failed go one by one anyway.
    char const* blocks_from = p;
    while (p != end && taken != limit && out_end - out >= longest) {
        std::size_t const in_blocks = static_cast<std::size_t>(end - p) / 16;
        std::size_t const out_blocks = static_cast<std::size_t>(out_end - out) / 16;
        std::size_t const blocks = std::min(in_blocks, out_blocks);
        if (blocks != 0 && p >= blocks_from) {
            std::size_t characters_in_blocks = limit - taken;
            std::size_t const n = copy_valid_blocks<DropCarriageReturns>(p, blocks, out, characters_in_blocks);
            if (n < 16 * blocks)
                blocks_from = p + n + 16;
            p += n;
            out += n;
            taken += characters_in_blocks;
            if (n != 0)
                continue;
        }
        unsigned const lead = static_cast<unsigned char>(*p);
        if (lead < 0x80) {
            // As in decode_whole, a lone ASCII byte is not worth a block.
            if (end - p >= 16 && out_end - out >= 16 && limit - taken >= 16 &&
                static_cast<unsigned char>(p[1]) < 0x80) {
                __m128i const bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
                int stop = _mm_movemask_epi8(bytes);
                if constexpr (DropCarriageReturns)
                    stop |= _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, carriage_return));
                // The block is stored whole, also when it stops early: the
                // ASCII bytes in front of the stop are taken in one step.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
                std::size_t const n =
                    stop == 0 ? 16 : static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(stop)));
                p += n;
                out += n;
                taken += n;
                if (n != 0)
                    continue;
            }
            if (!DropCarriageReturns || lead != '\r')
                *out++ = static_cast<char>(lead);
            ++p;
            ++taken;
            continue;
        }
        // Two-byte characters and three-byte ones of the leads that admit
        // any trail bytes, as in decode_whole, in fewer steps than decode().
        if (lead - 0xC2 < 0x1E && end - p >= 2 && is_trail(static_cast<unsigned char>(p[1]))) {
            std::memcpy(out, p, 2);
            p += 2;
            out += 2;
            ++taken;
            continue;
        }
        if (lead - 0xE1 < 0x0F && lead != 0xED && end - p >= 3 && is_trail(static_cast<unsigned char>(p[1])) &&
            is_trail(static_cast<unsigned char>(p[2]))) {
            std::memcpy(out, p, 3);
            p += 3;
            out += 3;
            ++taken;
            continue;
        }
        char const* const start = p;
        code_point const c = decode(p, end);
        if (c == incomplete)
            break;
        ++taken;
        if (c == illegal) {
            out = encode(replacement_char, out);
            continue;
        }
        // A valid sequence is the shortest form of its code point: the bytes
        // read are the bytes encode() would write.
        for (char const* q = start; q != p; ++q)
            *out++ = *q;
    }
    from = p;
    characters = taken;
    return out;
}

// convert_buffer's work; returns the end of the output (its terminating zero)
// or null when the output did not fit. AsciiBlocks = false is the byte-wise
// reference.
template <bool AsciiBlocks = true, class CharOut, class CharIn>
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
        while (begin != end) {
            code_point const c = valid_or_replacement(*begin++);
            std::size_t const w = utf8_width(c);
            if (w > room) {
                *out = 0;
                return nullptr;
            }
            out = encode(c, out);
            room -= w;
            if constexpr (AsciiBlocks) {
                // An ASCII value followed by another starts a run worth a
                // block; a lone one, such as a space between words of another
                // script, is not.
                if (c < 0x80 && begin != end && static_cast<code_point>(*begin) < 0x80 && room > 0) {
                    std::size_t const left = static_cast<std::size_t>(end - begin);
                    std::size_t const n = narrow_ascii(begin, left < room ? left : room, out);
                    begin += n;
                    out += n;
                    room -= n;
                }
            }
        }
    } else {
        CharOut* const out_end = buffer + room;
        out = decode_whole<AsciiBlocks>(begin, end, out, out_end);
        if (begin != end) {
            // Either the output is full, or a truncated sequence ends the source.
            if (out == out_end) {
                *out = 0;
                return nullptr;
            }
            *out++ = static_cast<wchar_t>(replacement_char);
        }
    }
    *out = 0;
    return out;
}

}  // namespace detail

// Converts [begin, end) into a zero-terminated string in buffer: UTF-32 to
// UTF-8 (convert_buffer<char, wchar_t>) or UTF-8 to UTF-32. Returns buffer,
// or null when the output did not fit (the partial output stays, terminated).
// UTF-32 to UTF-8 writes nothing past the terminator; UTF-8 to UTF-32 may
// also overwrite the buffer after it.
template <class CharOut, class CharIn>
CharOut* convert_buffer(CharOut* buffer, std::size_t buffer_size, CharIn const* begin, CharIn const* end) noexcept
{
    return detail::convert_into(buffer, buffer_size, begin, end) ? buffer : nullptr;
}

}  // namespace kelvo::talvor::utf
