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

// Writes each flush as UTF-8 to the descriptor; unsent output is flushed when
// the buffer is destroyed. The descriptor stays open.
class fd_console_output_buffer final : public detail::console_output_buffer_base {
public:
    // To descriptor, which the buffer does not own.
    explicit fd_console_output_buffer(int descriptor) : fd(descriptor) {}
    ~fd_console_output_buffer() override { pubsync(); }
    fd_console_output_buffer(fd_console_output_buffer const&) = delete;
    fd_console_output_buffer& operator=(fd_console_output_buffer const&) = delete;

private:
    bool write_wide_chars(wchar_t const* buffer, std::size_t count, std::size_t& written) override
    {
        written = 0;
        char bytes[4 * 256 + 1];  // the conversion also writes a terminating zero
        while (written < count) {
            std::size_t const n = std::min<std::size_t>(count - written, 256);
            char* const end = utf::detail::convert_into(bytes, sizeof bytes, buffer + written, buffer + written + n);
            if (!write_all(bytes, static_cast<std::size_t>(end - bytes)))
                return false;
            written += n;
        }
        return true;
    }

    bool write_all(char const* p, std::size_t n)
    {
        while (n > 0) {
            ssize_t const r = ::write(fd, p, n);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
            p += r;
            n -= static_cast<std::size_t>(r);
        }
        return true;
    }

    int fd;
};

// Reads UTF-8 from the descriptor and hands it on as wide characters; a
// sequence split between two reads is carried over, one cut off by the end
// of input becomes U+FFFD. The descriptor stays open.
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
            // Fewer than 4 carried bytes can only be a partial sequence, or
            // characters left over because capacity ran out; either way more
            // input helps. More than that can be decoded as it stands.
            if (!at_end && carried < 4) {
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
            char const* p = bytes;
            char const* const end = bytes + carried;
            count = static_cast<std::size_t>(utf::detail::decode_whole(p, end, buffer, buffer + capacity) - buffer);
            if (p != end && count < capacity && at_end) {
                buffer[count++] = static_cast<wchar_t>(utf::replacement_char);  // cut off by the end of input
                p = end;
            }
            carried = static_cast<std::size_t>(end - p);
            std::memmove(bytes, p, carried);
        }
        return true;
    }

    int fd;
    char bytes[1024];
    std::size_t carried = 0;
    bool at_end = false;
};

}  // namespace kelvo::talvor
