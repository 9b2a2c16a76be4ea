// libFuzzer target for the output buffer's decoder, convert_buffer and the
// input buffer's encoder: any input is decoded without crashing or reading
// out of bounds, the split into flushes or blocks never changes the result,
// well-formed text round-trips exactly, and the block paths give what the
// byte-wise references give. The descriptor buffers, which copy UTF-8
// without going through wide characters, give the bytes of the way through
// them, wherever flushes and reads end.
#include "console_test_support.hpp"

#include <kelvo/talvor/fd_console_buffer.hpp>
#include <kelvo/talvor/utf.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace utf = kelvo::talvor::utf;
using talvor_test::recording_output;

namespace {

[[noreturn]] void fail(char const* what)
{
    std::fprintf(stderr, "fuzz property violated: %s\n", what);
    std::abort();
}

// Well-formed UTF-8 by the table of valid byte ranges: an oracle written
// independently of the decoder's bit arithmetic.
bool well_formed(unsigned char const* s, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        unsigned const b = s[i];
        if (b <= 0x7F) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
        if (b >= 0xC2 && b <= 0xDF)
            len = 2;
        else if (b == 0xE0)
            len = 3, lo = 0xA0;
        else if (b == 0xED)
            len = 3, hi = 0x9F;
        else if (b >= 0xE1 && b <= 0xEF)
            len = 3;
        else if (b == 0xF0)
            len = 4, lo = 0x90;
        else if (b >= 0xF1 && b <= 0xF3)
            len = 4;
        else if (b == 0xF4)
            len = 4, hi = 0x8F;
        else
            return false;
        if (n - i < len || s[i + 1] < lo || s[i + 1] > hi)
            return false;
        for (std::size_t k = 2; k < len; ++k)
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
        i += len;
    }
    return true;
}

// Feeds text in pieces of step bytes, flushing after each.
std::wstring decode_in_steps(char const* text, std::size_t n, std::size_t step, std::string& pending)
{
    recording_output out;
    for (std::size_t i = 0; i < n; i += step) {
        std::size_t const m = std::min(step, n - i);
        if (out.sputn(text + i, static_cast<std::streamsize>(m)) != static_cast<std::streamsize>(m))
            fail("sputn refused bytes");
        if (out.pubsync() != 0)
            fail("sync failed");
    }
    for (auto const& call : out.calls)
        if (call.size() > 1024)
            fail("more than 1024 characters in one console call");
    pending = out.pending();
    return out.received();
}

// Encodes into a heap block of exactly buffer_size bytes, so that a write
// past it is caught; length is that of the output when it fitted.
std::unique_ptr<char[]> encode_exact(std::wstring const& w, std::size_t buffer_size, bool& fitted, std::size_t& length)
{
    std::unique_ptr<char[]> buf(new char[buffer_size ? buffer_size : 1]);
    char* const end = utf::detail::convert_into(buf.get(), buffer_size, w.data(), w.data() + w.size());
    if ((utf::convert_buffer(buf.get(), buffer_size, w.data(), w.data() + w.size()) != nullptr) != (end != nullptr))
        fail("convert_buffer and its end pointer disagree");
    fitted = end != nullptr;
    length = fitted ? static_cast<std::size_t>(end - buf.get()) : 0;
    return buf;
}

// Both ways of convert_into into buffers of buffer_size values that start
// alike. Encoding writes nothing past its output, so the whole buffers must
// match; decoding may use the buffer past its output, so only the output is
// compared (all of the buffer when it did not fit).
template <class CharOut, class CharIn>
void compare_with_reference(CharIn const* in, std::size_t n, std::size_t buffer_size)
{
    std::size_t const allocated = buffer_size ? buffer_size : 1;
    std::unique_ptr<CharOut[]> blocks(new CharOut[allocated]);
    std::unique_ptr<CharOut[]> bytewise(new CharOut[allocated]);
    for (std::size_t i = 0; i < allocated; ++i)
        blocks[i] = bytewise[i] = static_cast<CharOut>(0x23 + i % 7);
    CharOut* const blocks_end = utf::detail::convert_into<true>(blocks.get(), buffer_size, in, in + n);
    CharOut* const bytewise_end = utf::detail::convert_into<false>(bytewise.get(), buffer_size, in, in + n);
    if ((blocks_end == nullptr) != (bytewise_end == nullptr) ||
        (blocks_end && blocks_end - blocks.get() != bytewise_end - bytewise.get()))
        fail("the block path and the byte-wise reference disagree on the result");
    bool const whole_buffer = sizeof(CharOut) == 1 || !bytewise_end;
    std::size_t const compared = whole_buffer ? allocated : static_cast<std::size_t>(bytewise_end - bytewise.get()) + 1;
    if (std::memcmp(blocks.get(), bytewise.get(), compared * sizeof(CharOut)) != 0)
        fail("the block path and the byte-wise reference wrote different output");
}

void check_bytes(unsigned char const* data, std::size_t size, unsigned control)
{
    char const* const text = reinterpret_cast<char const*>(data);
    std::string pending_whole, pending_split;
    std::wstring const whole = decode_in_steps(text, size, size ? size : 1, pending_whole);
    std::wstring const split = decode_in_steps(text, size, 1 + control % 37, pending_split);
    if (whole != split || pending_whole != pending_split)
        fail("the split into flushes changed the output");
    if (whole.size() > size || pending_whole.size() > 3)
        fail("output longer than input, or more than one sequence pending");
    std::wstring reference(size, L'\0');
    char const* rest = text;
    reference.resize(static_cast<std::size_t>(
        utf::detail::decode_whole<false>(rest, text + size, &reference[0], &reference[0] + size) - reference.data()));
    if (whole != reference || pending_whole != std::string(rest, text + size))
        fail("the output buffer and the byte-wise reference disagree");
    compare_with_reference<wchar_t>(text, size, size + 1);
    compare_with_reference<wchar_t>(text, size, control % (size + 2));
    std::wstring ascii_out;
    for (wchar_t w : whole) {
        if (!utf::is_valid_code_point(static_cast<utf::code_point>(w)))
            fail("decoder produced an invalid code point");
        if (w < 0x80)
            ascii_out.push_back(w);
    }
    // An ASCII byte is never part of a multi-byte sequence, so malformed
    // neighbours must not swallow it.
    std::wstring ascii_in;
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] < 0x80)
            ascii_in.push_back(static_cast<wchar_t>(data[i]));
    if (ascii_in != ascii_out)
        fail("ASCII bytes were lost or invented");

    bool fitted = false;
    std::size_t length = 0;
    auto const encoded = encode_exact(whole, 4 * whole.size() + 1, fitted, length);
    if (!fitted)
        fail("worst-case buffer did not fit");
    bool const round_trip = pending_whole.empty() && length == size && std::memcmp(encoded.get(), data, size) == 0;
    if (well_formed(data, size) != round_trip)
        fail("well-formed text did not round-trip, or malformed text did");
}

void check_wide(unsigned char const* data, std::size_t size, unsigned control)
{
    std::wstring wide(size / sizeof(wchar_t), L'\0');
    std::memcpy(&wide[0], data, wide.size() * sizeof(wchar_t));
    std::wstring cleaned;
    for (wchar_t& w : wide) {
        if (w == 0)
            w = L' ';  // keeps the prefix check below to zero-terminated strings
        cleaned.push_back(static_cast<wchar_t>(utf::valid_or_replacement(w)));
    }

    // A buffer of any size: never written past, always terminated, and
    // what it holds is a prefix of the full conversion.
    std::size_t const small = control % (4 * wide.size() + 2);
    bool fitted = false;
    std::size_t length = 0;
    auto const partial = encode_exact(wide, small, fitted, length);
    auto const full = encode_exact(wide, 4 * wide.size() + 1, fitted, length);
    if (!fitted)
        fail("worst-case buffer did not fit");
    if (small > 0) {
        std::size_t const len = ::strnlen(partial.get(), small);
        if (len == small || std::strncmp(partial.get(), full.get(), len) != 0)
            fail("partial output not terminated or not a prefix");
    }

    compare_with_reference<char>(wide.data(), wide.size(), small);
    compare_with_reference<char>(wide.data(), wide.size(), 4 * wide.size() + 1);

    std::string pending;
    std::wstring const back = decode_in_steps(full.get(), length, 1 + control % 29, pending);
    if (back != cleaned || !pending.empty())
        fail("wide text did not round-trip through UTF-8");
}

// The input buffer over wide input split into blocks of any size up to one
// console call, against a character-by-character reference: the block path
// for ASCII runs must give the same bytes wherever the blocks end.
void check_input_blocks(std::wstring wide, unsigned control)
{
    std::string want;
    for (wchar_t& w : wide) {
        if (w == 0x1A)
            w = L' ';  // a Ctrl+Z that starts a block would end the input there
        utf::code_point const c = utf::valid_or_replacement(w);
        char bytes[4];
        if (c != '\r')
            want.append(bytes, utf::encode(c, bytes));
    }
    std::vector<std::wstring> blocks;
    for (std::size_t at = 0, k = 1; at < wide.size(); ++k) {
        std::size_t const n = std::min(wide.size() - at, 1 + (control * k * 37) % kelvo::talvor::detail::console_chunk);
        blocks.push_back(wide.substr(at, n));
        at += n;
    }
    talvor_test::scripted_input in(blocks);
    if (talvor_test::drain(in) != want)
        fail("the input buffer and the character-by-character reference disagree");
}

// The output buffer's UTF-8 copy, flushed every step bytes, against its
// console call's conversion through wide characters fed the same flushes.
void check_descriptor_output(char const* text, std::size_t size, std::size_t step)
{
    // A pipe holds the at most three times as many bytes that come out.
    talvor_test::descriptor_pair copied, widened;
    {
        kelvo::talvor::fd_console_output_buffer out(copied.fds[1]);
        for (std::size_t i = 0; i < size; i += step) {
            std::size_t const m = std::min(step, size - i);
            if (out.sputn(text + i, static_cast<std::streamsize>(m)) != static_cast<std::streamsize>(m) ||
                out.pubsync() != 0)
                fail("the descriptor's output buffer refused bytes");
        }
    }
    {
        kelvo::talvor::fd_console_output_buffer out(widened.fds[1]);
        std::string pending;
        for (std::size_t i = 0; i < size;) {
            std::size_t const m = std::min({step, size - i, kelvo::talvor::detail::console_chunk - pending.size()});
            pending.append(text + i, m);
            i += m;
            int const r = talvor_test::access::write(out, pending.data(), static_cast<int>(pending.size()));
            if (r < 0)
                fail("the console call of the descriptor's output buffer failed");
            pending.erase(0, static_cast<std::size_t>(r));
        }
        out.pubsync();
    }
    if (copied.take() != widened.take())
        fail("the descriptor's output buffer copies other bytes than the conversion through wide characters");
}

// The input buffer's UTF-8 copy against the base class's conversion of the
// wide characters the same buffer reads, over reads whose sizes the control
// byte sets; Ctrl+Z, carriage returns and the 1024-character blocks included.
void check_descriptor_input(char const* text, std::size_t size, unsigned control)
{
    std::string got[2];
    for (std::string& result : got) {
        talvor_test::descriptor_pair pair(true);
        for (std::size_t at = 0, k = 1; at < size; ++k) {
            // At most about 64 records, which the socket's buffer holds.
            std::size_t const n = std::min(size - at, std::max(size / 64, 1 + (control * k * 53) % 1500));
            if (!pair.put(text + at, n))
                fail("socket write");
            at += n;
        }
        pair.close_write();
        kelvo::talvor::fd_console_input_buffer in(pair.fds[0]);
        if (&result == &got[0]) {
            result = talvor_test::drain(in);
        } else {
            while (talvor_test::access::wide_underflow(in) != std::char_traits<char>::eof())
                result += talvor_test::access::get_area(in);
        }
    }
    if (got[0] != got[1])
        fail("the descriptor's input buffer copies other bytes than the conversion through wide characters");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size == 0)
        return 0;
    unsigned const control = data[0];
    check_bytes(data + 1, size - 1, control);
    check_wide(data + 1, size - 1, control);
    std::wstring wide((size - 1) / sizeof(wchar_t), L'\0');
    std::memcpy(&wide[0], data + 1, wide.size() * sizeof(wchar_t));
    check_input_blocks(wide, control);
    // ASCII text widened byte by byte, so that the runs are long.
    check_input_blocks(std::wstring(data + 1, data + size), control);
    char const* const text = reinterpret_cast<char const*>(data + 1);
    check_descriptor_output(text, size - 1, size - 1);
    check_descriptor_output(text, size - 1, 1 + control % 37);
    check_descriptor_input(text, size - 1, control);
    return 0;
}
