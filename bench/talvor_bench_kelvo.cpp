// The kelvo side of talvor_bench: a console output buffer whose console only
// counts, and convert_buffer, compiled with the libraries' string representation.
#include "talvor_bench_kelvo.hpp"

#include <kelvo/talvor/console_buffer.hpp>
#include <kelvo/talvor/utf.hpp>

#include <cstring>

namespace talvor_bench {

namespace {

class counting_console final : public kelvo::talvor::detail::console_output_buffer_base {
public:
    std::size_t received = 0;
    wchar_t last = 0;

private:
    bool write_wide_chars(wchar_t const* buffer, std::size_t count, std::size_t& written) override
    {
        received += count;
        if (count)
            last = buffer[count - 1];  // reads the output, as a real console would
        written = count;
        return true;
    }
};

}  // namespace

std::size_t decode_through_output_buffer(char const* text, std::size_t n)
{
    counting_console console;
    console.sputn(text, static_cast<std::streamsize>(n));
    console.pubsync();
    return console.received + (console.last == 0);
}

std::size_t encode_with_convert_buffer(char* out, std::size_t out_size, wchar_t const* text, std::size_t n)
{
    return kelvo::talvor::utf::convert_buffer(out, out_size, text, text + n) ? std::strlen(out) : 0;
}

}  // namespace talvor_bench
