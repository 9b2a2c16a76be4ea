// A console buffer pair over a file descriptor that carries UTF-8: how a
// concrete class supplies the wide-character console calls. Header-only.
#pragma once

#include "kelvo/talvor/console_buffer.hpp"
#include "kelvo/talvor/utf.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kelvo::talvor {

// Bytes the descriptor buffers pass in one system call at most: each flush
// of the console buffers carries at most 1024 characters, too few to pay
// for a system call of their own.
inline constexpr std::size_t fd_console_block = 16 * 1024;

// Writes UTF-8 to the descriptor: what each flush of the console buffer
// converts collects here and reaches the descriptor when 16 KiB have
// gathered, at every sync (std::flush, std::endl) and when the buffer is
// destroyed. The descriptor stays open.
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
        int const flushed = console_output_buffer_base::sync();
        return send_gathered() && flushed == 0 ? 0 : -1;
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
};

// Reads UTF-8 from the descriptor, 16 KiB at a time, and hands it on as wide
// characters; a sequence split between two reads is carried over, one cut
// off by the end of input becomes U+FFFD. The descriptor stays open.
class fd_console_input_buffer final : public detail::console_input_buffer_base {
public:
    // From descriptor, which the buffer does not own.
    explicit fd_console_input_buffer(int descriptor) : fd(descriptor) {}
    fd_console_input_buffer(fd_console_input_buffer const&) = delete;
    fd_console_input_buffer& operator=(fd_console_input_buffer const&) = delete;

private:
    bool read_wide_chars(wchar_t* buffer, std::size_t capacity, std::size_t& count) override
    {
        count = 0;
        // Zero characters would mean end of input: read until some arrive.
        while (count == 0 && capacity > 0) {
            // Fewer bytes than the longest sequence can only be a partial
            // sequence, or characters left over because capacity ran out;
            // either way more input helps. More can be decoded as they stand.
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
            count = static_cast<std::size_t>(utf::detail::decode_whole(p, end, buffer, buffer + capacity) - buffer);
            if (p != end && count < capacity && at_end) {
                buffer[count++] = static_cast<wchar_t>(utf::replacement_char);  // cut off by the end of input
                p = end;
            }
            start = static_cast<std::size_t>(p - bytes);
            carried = static_cast<std::size_t>(end - p);
        }
        return true;
    }

    int fd;
    std::size_t start = 0;    // the first byte not yet decoded
    std::size_t carried = 0;  // bytes from start on not yet decoded
    bool at_end = false;
    char bytes[fd_console_block];
};

}  // namespace kelvo::talvor
