// The conversion and buffering logic of the console stream buffers. Output
// never allocates; input allocates only for characters put back before the
// start of its block.
#include "kelvo/talvor/console_buffer.hpp"

#include "kelvo/talvor/utf.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace kelvo::talvor::detail {

namespace {
using traits = std::char_traits<char>;

// Ctrl+Z: at the start of a line, the console's end of input.
constexpr char end_of_input_mark = '\x1a';
}  // namespace

int console_output_buffer_base::write(char const* p, int n)
{
    if (n < 0 || n > static_cast<int>(std::size(narrow_buffer)))
        return -1;
    // Each byte gives at most one wide character, so the input ends first; an
    // incomplete sequence there stays unconsumed, for the next flush.
    char const* q = p;
    wchar_t const* const stop = utf::detail::decode_whole(q, p + n, wide_buffer, std::end(wide_buffer));
    std::size_t written = 0;
    if (!write_wide_chars(wide_buffer, static_cast<std::size_t>(stop - wide_buffer), written))
        return -1;
    return static_cast<int>(q - p);
}

int console_output_buffer_base::overflow(int c)
{
    std::ptrdiff_t const n = pptr() - pbase();
    std::ptrdiff_t kept = 0;
    if (n > 0) {
        int const r = write(pbase(), static_cast<int>(n));
        if (r < 0)
            return traits::eof();  // the unsent bytes stay in the put area
        kept = n - r;
        if (kept > 0)
            std::memmove(narrow_buffer, pbase() + r, static_cast<std::size_t>(kept));
    }
    setp(narrow_buffer, narrow_buffer + std::size(narrow_buffer));
    pbump(static_cast<int>(kept));
    if (!traits::eq_int_type(c, traits::eof())) {
        if (pptr() != epptr()) {
            *pptr() = traits::to_char_type(c);
            pbump(1);
        } else {
            overflow(c);
        }
    }
    return 0;
}

int console_output_buffer_base::sync()
{
    return overflow(traits::eof());
}

std::size_t console_input_buffer_base::read()
{
    std::size_t produced = 0;
    // A block of nothing but carriage returns produces no byte; reading on
    // keeps it from looking like the end of input.
    do {
        std::size_t const capacity = std::size(wide_buffer) - wide_pending;
        std::size_t got = 0;
        if (!read_wide_chars(wide_buffer + wide_pending, capacity, got))
            return 0;
        wide_pending += std::min(got, capacity);
        if (wide_pending == 0) {
            at_line_start = true;
            return 0;
        }
        char* out = narrow_buffer;
        for (std::size_t i = 0; i < wide_pending;) {
            utf::code_point const c = utf::valid_or_replacement(wide_buffer[i++]);
            if (c != '\r')
                out = utf::encode(c, out);
            // An ASCII character followed by another starts a run worth a
            // block; a lone one, such as a space between words of another
            // script, is not. Runs end at a carriage return, which is dropped.
            if (c < 0x80 && i < wide_pending && static_cast<utf::code_point>(wide_buffer[i]) < 0x80) {
                std::size_t const n = utf::detail::narrow_ascii<true>(wide_buffer + i, wide_pending - i, out);
                i += n;
                out += n;
            }
        }
        // Every wide character is a whole code point here, so none is left over.
        wide_pending = 0;
        produced = static_cast<std::size_t>(out - narrow_buffer);
    } while (produced == 0);

    if (at_line_start && narrow_buffer[0] == end_of_input_mark) {
        sync();
        return 0;
    }
    at_line_start = narrow_buffer[produced - 1] == '\n';
    return produced;
}

int console_input_buffer_base::underflow()
{
    putback_storage.clear();
    std::size_t const n = read();
    setg(narrow_buffer, narrow_buffer, narrow_buffer + n);
    return n == 0 ? traits::eof() : traits::to_int_type(narrow_buffer[0]);
}

int console_input_buffer_base::pbackfail(int c)
{
    if (traits::eq_int_type(c, traits::eof()))
        return traits::eof();
    if (gptr() != eback()) {
        gbump(-1);
        *gptr() = traits::to_char_type(c);
        return 0;
    }
    // Reading from the storage, its unread characters end where it ends; the
    // get area starts at the first of them, and the bytes in front are room.
    if (!putback_storage.empty() && egptr() == putback_storage.data() + putback_storage.size()) {
        std::size_t room = static_cast<std::size_t>(eback() - putback_storage.data());
        if (room == 0) {
            // Room for as many again: what is held moves only when the
            // storage doubles, so putting back n characters costs O(n).
            std::size_t const held = putback_storage.size();
            room = std::max<std::size_t>(held, 64);
            putback_storage.insert(putback_storage.begin(), room, '\0');
        }
        char* const begin = putback_storage.data() + room - 1;
        *begin = traits::to_char_type(c);
        setg(begin, begin, putback_storage.data() + putback_storage.size());
        return 0;
    }
    // Reading from the block: its unread rest follows the put-back
    // character, so that nothing of it is lost.
    putback_storage.clear();
    putback_storage.push_back(traits::to_char_type(c));
    putback_storage.insert(putback_storage.end(), gptr(), egptr());
    char* const begin = putback_storage.data();
    setg(begin, begin, begin + putback_storage.size());
    return 0;
}

int console_input_buffer_base::sync()
{
    wide_pending = 0;
    at_line_start = true;
    putback_storage.clear();
    setg(nullptr, nullptr, nullptr);
    return 0;
}

}  // namespace kelvo::talvor::detail
