// A console buffer pair over a file descriptor that carries UTF-8: how a
// concrete class supplies the wide-character console calls. Header-only.
#pragma once

#include "kelvo/talvor/console_buffer.hpp"
#include "kelvo/talvor/utf.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace kelvo::talvor {

// Bytes the descriptor buffers pass in one system call at most: each flush
// of the console buffers carries at most 1024 characters, too few to pay
// for a system call of their own.
inline constexpr std::size_t fd_console_block = 16 * 1024;

// Writes UTF-8 to the descriptor: what each flush of the put area gives
// collects here and reaches the descriptor when 16 KiB have gathered, at
// every sync (std::flush, std::endl) and when the buffer is destroyed. The
// descriptor stays open. The text is checked and copied as UTF-8, with the
// bytes the console buffer's decoding and a re-encoding would give: valid
// characters unchanged, U+FFFD for every malformed sequence, an incomplete
// one at the end kept for the next flush. The wide-character console call
// gives the same bytes the long way.
class fd_console_output_buffer final : public detail::console_output_buffer_base {
public:
    // To descriptor, which the buffer does not own.
    explicit fd_console_output_buffer(int descriptor) : fd(descriptor) {}
    ~fd_console_output_buffer() override { pubsync(); }
    fd_console_output_buffer(fd_console_output_buffer const&) = delete;
    fd_console_output_buffer& operator=(fd_console_output_buffer const&) = delete;

protected:
    // -1 when the console buffer's flush or the write of the gathered bytes
    // failed; bytes that could not be written stay for the next sync.
    int sync() override
    {
        int const flushed = overflow(traits_type::eof());
        return send_gathered() && flushed == 0 ? 0 : -1;
    }

    // 0, or -1 when gathered bytes could not be sent to make room; the put
    // area's bytes not yet taken then stay in it.
    int overflow(int c) override
    {
        char const* from = pbase();
        char const* const end = pptr();
        bool room = true;
        while (from != end && room) {
            char const* const before = from;
            std::size_t characters = static_cast<std::size_t>(end - from);
            used = static_cast<std::size_t>(
                utf::detail::copy_whole(from, end, gathered + used, std::end(gathered), characters) - gathered);
            if (sizeof gathered - used < detail::utf8_max_bytes)
                room = send_gathered();
            else if (from == before)
                break;  // an incomplete sequence at the end, for the next flush
        }
        std::size_t const kept = static_cast<std::size_t>(end - from);
        if (kept > 0)  // a put area not yet set is null
            std::memmove(staged, from, kept);
        setp(staged, std::end(staged));
        pbump(static_cast<int>(kept));
        if (!room)
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return 0;
    }

private:
    bool write_wide_chars(wchar_t const* buffer, std::size_t count, std::size_t& written) override
    {
        written = 0;
        // Up to 4 bytes a character and the conversion's terminating zero.
        constexpr std::size_t piece = (sizeof gathered - 1) / detail::utf8_max_bytes;
        while (written < count) {
            std::size_t const n = std::min(count - written, piece);
            // Room first: characters are taken only once they are sure to be
            // sent, so that a failed write leaves them to the console buffer.
            if (sizeof gathered - used < detail::utf8_max_bytes * n + 1 && !send_gathered())
                return false;
            char* const end = utf::detail::convert_into(gathered + used, sizeof gathered - used, buffer + written,
                                                        buffer + written + n);
            used = static_cast<std::size_t>(end - gathered);
            written += n;
        }
        return true;
    }

    // Writes what has gathered; what a failed write leaves stays, in order.
    bool send_gathered()
    {
        std::size_t sent = 0;
        while (sent < used) {
            ssize_t const r = ::write(fd, gathered + sent, used - sent);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;
            sent += static_cast<std::size_t>(r);
        }
        std::memmove(gathered, gathered + sent, used - sent);
        used -= sent;
        return used == 0;
    }

    int fd;
    std::size_t used = 0;
    char gathered[fd_console_block];
    char staged[detail::console_chunk];  // the put area
};

// Reads UTF-8 from the descriptor, 16 KiB at a time, and hands it on as the
// console buffer would: a sequence split between two reads is carried over,
// one cut off by the end of input becomes U+FFFD, as does every malformed
// one; carriage returns are dropped and a Ctrl+Z that starts a block of up
// to 1024 characters after a line feed ends the input. The text is checked
// and copied as UTF-8, in the blocks the wide-character console call would
// give, so the bytes are those of the wide path. The descriptor stays open.
class fd_console_input_buffer final : public detail::console_input_buffer_base {
public:
    // From descriptor, which the buffer does not own.
    explicit fd_console_input_buffer(int descriptor) : fd(descriptor) {}
    fd_console_input_buffer(fd_console_input_buffer const&) = delete;
    fd_console_input_buffer& operator=(fd_console_input_buffer const&) = delete;

protected:
    // The first byte of the next block, or the end-of-file value at the end
    // of input or when a read failed.
    int underflow() override
    {
        std::size_t const n = read_block();
        setg(text, text, text + n);
        return n == 0 ? traits_type::eof() : traits_type::to_int_type(text[0]);
    }

    // Back to the reset state, at the start of a line; bytes read from the
    // descriptor and not yet delivered stay. Always 0.
    int sync() override
    {
        at_line_start = true;
        return console_input_buffer_base::sync();
    }

private:
    // Bytes of the next block placed in text; 0 at end of input or on failure.
    std::size_t read_block()
    {
        std::size_t produced = 0;
        // A block of nothing but carriage returns gives no byte; reading on
        // keeps it from looking like the end of input.
        while (produced == 0) {
            char* end = text;
            std::size_t characters = 0;
            bool const read = take(
                detail::console_chunk, characters,
                [&](char const*& p, char const* bytes_end) {
                    std::size_t n = detail::console_chunk;
                    end = utf::detail::copy_whole<true>(p, bytes_end, text, std::end(text), n);
                    return n;
                },
                [&] { end = utf::encode(utf::replacement_char, end); });
            if (!read)
                return 0;
            if (characters == 0) {
                at_line_start = true;
                return 0;
            }
            produced = static_cast<std::size_t>(end - text);
        }
        if (at_line_start && text[0] == end_of_input_mark) {
            sync();
            return 0;
        }
        at_line_start = text[produced - 1] == '\n';
        return produced;
    }

    bool read_wide_chars(wchar_t* buffer, std::size_t capacity, std::size_t& count) override
    {
        return take(
            capacity, count,
            [&](char const*& p, char const* end) {
                return static_cast<std::size_t>(utf::detail::decode_whole(p, end, buffer, buffer + capacity) - buffer);
            },
            [&] { buffer[count] = static_cast<wchar_t>(utf::replacement_char); });
    }

    // Takes up to capacity characters, count of them, from the bytes at hand
    // with convert(p, end), which advances p past what it took and returns
    // how many; reads when too few bytes are at hand, and until some
    // characters are taken or the input ends. cut_off() stores the U+FFFD of
    // a sequence that the end of input cut short, as character count.
    // Returns false when a read failed.
    template <class Convert, class CutOff>
    bool take(std::size_t capacity, std::size_t& count, Convert convert, CutOff cut_off)
    {
        count = 0;
        // Zero characters would mean end of input: read until some arrive.
        while (count == 0 && capacity > 0) {
            // Fewer bytes than the longest sequence can only be a partial
            // sequence, or characters left over because capacity ran out;
            // either way more input helps. More can be taken as they stand.
            if (!at_end && carried < detail::utf8_max_bytes) {
                std::memmove(bytes, bytes + start, carried);
                start = 0;
                ssize_t got = 0;
                do
                    got = ::read(fd, bytes + carried, sizeof bytes - carried);
                while (got < 0 && errno == EINTR);
                if (got < 0)
                    return false;
                at_end = got == 0;
                carried += static_cast<std::size_t>(got);
            }
            if (carried == 0)
                return true;
            char const* p = bytes + start;
            char const* const end = p + carried;
            count = convert(p, end);
            if (p != end && count < capacity && at_end) {
                cut_off();
                ++count;
                p = end;
            }
            start = static_cast<std::size_t>(p - bytes);
            carried = static_cast<std::size_t>(end - p);
        }
        return true;
    }

    static constexpr char end_of_input_mark = '\x1a';  // Ctrl+Z

    int fd;
    std::size_t start = 0;    // the first byte not yet decoded
    std::size_t carried = 0;  // bytes from start on not yet decoded
    bool at_end = false;
    bool at_line_start = true;  // the last block ended with a line feed, or none was read since a sync
    char bytes[fd_console_block];
    char text[detail::console_chunk * detail::utf8_max_bytes];  // the get area: one block
};

}  // namespace kelvo::talvor
