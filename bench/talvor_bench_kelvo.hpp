// The kelvo side of talvor_bench behind a string-free interface: it is built
// with the libraries' string representation, the benchmark with the other.
#pragma once

#include <cstddef>

namespace talvor_bench {

// Sends n UTF-8 bytes through a console output buffer; returns the number of
// wide characters its console received.
std::size_t decode_through_output_buffer(char const* text, std::size_t n);

// Encodes n wide characters with convert_buffer into out; returns the UTF-8
// length, or 0 when it did not fit.
std::size_t encode_with_convert_buffer(char* out, std::size_t out_size, wchar_t const* text, std::size_t n);

}  // namespace talvor_bench
