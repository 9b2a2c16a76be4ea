// Test doubles for the console buffers: an output console that records every
// call and an input console that replays scripted blocks, plus access to the
// buffers' private state.
#pragma once

#include <kelvo/talvor/console_buffer.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvo::talvor::detail {

struct console_buffer_access {
    static int write(console_output_buffer_base& b, char const* p, int n) { return b.write(p, n); }
    static char const* narrow_buffer(console_output_buffer_base const& b) { return b.narrow_buffer; }
    static std::size_t read(console_input_buffer_base& b) { return b.read(); }
    static char const* narrow_buffer(console_input_buffer_base const& b) { return b.narrow_buffer; }
    static bool at_line_start(console_input_buffer_base const& b) { return b.at_line_start; }
    static std::vector<char> const& putback_storage(console_input_buffer_base const& b) { return b.putback_storage; }
    // The conversion through wide characters, which a concrete class may
    // take a shorter way around: the base class's own operations, called
    // without the virtual table.
    static int wide_underflow(console_input_buffer_base& b) { return b.console_input_buffer_base::underflow(); }
    static std::string get_area(console_input_buffer_base& b) { return std::string(b.eback(), b.egptr()); }
};

}  // namespace kelvo::talvor::detail

namespace talvor_test {

// U+FFFD, what malformed input becomes.
inline constexpr wchar_t R = 0xFFFD;

using access = kelvo::talvor::detail::console_buffer_access;

inline std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s.push_back(static_cast<char>(b));
    return s;
}

class recording_output final : public kelvo::talvor::detail::console_output_buffer_base {
public:
    using console_output_buffer_base::overflow;
    using console_output_buffer_base::sync;

    // Everything the console received, and what each call carried.
    std::wstring received() const
    {
        std::wstring all;
        for (auto const& c : calls)
            all += c;
        return all;
    }
    std::string pending() const { return std::string(pbase(), pptr()); }
    char const* put_base() const { return pbase(); }

    std::vector<std::wstring> calls;
    bool fail = false;

private:
    bool write_wide_chars(wchar_t const* buffer, std::size_t count, std::size_t& written) override
    {
        calls.emplace_back(buffer, count);
        written = count;
        return !fail;
    }
};

// Sends text through a fresh buffer in one flush and returns what the console got.
inline std::wstring decode_through_output(std::string const& text)
{
    recording_output out;
    out.sputn(text.data(), static_cast<std::streamsize>(text.size()));
    out.pubsync();
    return out.received();
}

class scripted_input final : public kelvo::talvor::detail::console_input_buffer_base {
public:
    explicit scripted_input(std::vector<std::wstring> blocks = {}) : blocks(std::move(blocks)) {}

    using console_input_buffer_base::pbackfail;
    using console_input_buffer_base::sync;
    using console_input_buffer_base::underflow;

    std::string get_area() const { return std::string(eback(), egptr()); }
    char const* get_begin() const { return eback(); }
    char const* get_next() const { return gptr(); }
    char const* get_end() const { return egptr(); }

    std::vector<std::wstring> blocks;
    std::size_t next = 0;
    std::size_t calls = 0;
    bool fail = false;

private:
    bool read_wide_chars(wchar_t* buffer, std::size_t capacity, std::size_t& read) override
    {
        ++calls;
        if (fail)
            return false;
        read = 0;
        if (next == blocks.size())
            return true;
        std::wstring const& block = blocks[next++];
        read = std::min(block.size(), capacity);
        block.copy(buffer, read);
        return true;
    }
};

// A pipe, or with records a socket pair whose every read returns the one
// record a write sent, so that a test sets where reads end. What is written
// before reading must stay below the capacity of the pipe or socket.
struct descriptor_pair {
    int fds[2] = {-1, -1};
    explicit descriptor_pair(bool records = false)
    {
        if ((records ? ::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) : ::pipe(fds)) != 0)
            throw std::runtime_error("pipe or socketpair failed");
    }
    ~descriptor_pair()
    {
        close_write();
        ::close(fds[0]);
    }
    descriptor_pair(descriptor_pair const&) = delete;
    descriptor_pair& operator=(descriptor_pair const&) = delete;
    void close_write()
    {
        if (fds[1] >= 0)
            ::close(fds[1]);
        fds[1] = -1;
    }
    // Whether all of [p, p + n) was written in one call.
    bool put(char const* p, std::size_t n) { return ::write(fds[1], p, n) == static_cast<ssize_t>(n); }
    // Everything written to fds[1]: the writing end is closed first.
    std::string take()
    {
        close_write();
        std::string s;
        char buf[4096];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
            s.append(buf, static_cast<std::size_t>(n));
        return s;
    }
};

// Reads everything a stream buffer delivers until end of input.
inline std::string drain(std::streambuf& b)
{
    std::string all;
    for (int c = b.sbumpc(); c != std::char_traits<char>::eof(); c = b.sbumpc())
        all.push_back(static_cast<char>(c));
    return all;
}

}  // namespace talvor_test
