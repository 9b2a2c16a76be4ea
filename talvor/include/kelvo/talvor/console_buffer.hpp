// Stream buffers between UTF-8 narrow streams and a console that reads and
// writes wide characters. They work in fixed arrays: concrete classes supply
// the console calls, and the array sizes are part of the binary interface.
#pragma once

#include "kelvo/talvor/config.hpp"

#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <vector>

namespace kelvo::talvor::detail {

struct console_buffer_access;  // defined by the tests only

// Characters in one console call at most, and bytes in one flush of output.
inline constexpr std::size_t console_chunk = 1024;
// Bytes of the longest UTF-8 sequence.
inline constexpr std::size_t utf8_max_bytes = 4;

// Decodes UTF-8 output into wide characters, one console call per flush of
// up to 1024 bytes; an incomplete sequence at the end waits for the next flush.
class KELVO_TALVOR_DECL console_output_buffer_base : public std::basic_streambuf<char> {
protected:
    int sync() override;
    int overflow(int c) override;

private:
    // Bytes of p consumed (whole characters only), or -1 when n exceeds the
    // buffer or the console write fails.
    int write(char const* p, int n);

    // Returns false when the console write failed; written is not used.
    virtual bool write_wide_chars(wchar_t const* buffer, std::size_t count, std::size_t& written) = 0;

    char narrow_buffer[console_chunk];
    wchar_t wide_buffer[console_chunk];

    friend struct console_buffer_access;
};

// Encodes wide console input as UTF-8, drops carriage returns, ends input at
// a Ctrl+Z that starts a line, and takes back any number of characters.
class KELVO_TALVOR_DECL console_input_buffer_base : public std::basic_streambuf<char> {
protected:
    int sync() override;
    int underflow() override;
    int pbackfail(int c) override;

private:
    // Bytes placed in narrow_buffer; 0 at end of input or on failure.
    std::size_t read();

    // Stores how many characters it placed in buffer (at most capacity);
    // returns false when the console read failed.
    virtual bool read_wide_chars(wchar_t* buffer, std::size_t capacity, std::size_t& read) = 0;

    char narrow_buffer[console_chunk * utf8_max_bytes];  // a console call's characters, encoded
    wchar_t wide_buffer[console_chunk];
    std::uint64_t wide_pending = 0;
    std::vector<char> putback_storage;
    bool at_line_start = true;

    friend struct console_buffer_access;
};

}  // namespace kelvo::talvor::detail
