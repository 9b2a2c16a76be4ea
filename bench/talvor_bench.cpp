// UTF-8 to wide decoding through the console output buffer and wide to UTF-8
// encoding through convert_buffer, against glibc's iconv and mbstowcs /
// wcstombs on the same text. The peers get the whole text in one call.
#include "utf8_sample_text.hpp"

#include <kelvo/talvor/console_buffer.hpp>
#include <kelvo/talvor/utf.hpp>

#include <benchmark/benchmark.h>

#include <iconv.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Times UTF-8 decoding and encoding of the same sample texts through the library, iconv and the C
// locale functions. A static initializer registers the benchmarks, handing each a pointer to a
// function that returns its text. Decoders read that text directly, while encoders first turn it
// into wide characters with to_wide, outside the timed loop. Output buffers are sized once for the
// worst case and reused by every iteration. The C functions depend on the thread's locale, so
// their callers switch it before converting and restore it afterwards.
constexpr std::size_t text_bytes = 64 * 1024;

// These point to functions, not strings, so registration can pass them around without asking for a
// text; each benchmark calls its own when it runs.
std::string const& (*const ascii_only)() = &utf8_sample::text<utf8_sample::ascii_only_line, text_bytes>;
std::string const& (*const ascii_heavy)() = &utf8_sample::text<utf8_sample::ascii_heavy_line, text_bytes>;
std::string const& (*const mixed_scripts)() = &utf8_sample::text<utf8_sample::mixed_scripts_line, text_bytes>;

locale_t utf8_locale()
{
    // Created on the first call and kept for the life of the process. A failed creation is kept
    // too, so later calls throw as well.
    static locale_t const l = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (!l)
        throw std::runtime_error("no C.UTF-8 locale");
    return l;
}

std::wstring to_wide(std::string const& s)
{
    locale_t const old = uselocale(utf8_locale());
    // A wide character takes at least one UTF-8 byte, so the byte count plus a terminator is
    // enough: a two-byte character gets three slots and uses two.
    std::wstring w(s.size() + 1, L'\0');
    std::size_t const n = std::mbstowcs(&w[0], s.c_str(), w.size());
    uselocale(old);
    // Drops the terminator and the unused tail. For invalid input n is the largest size_t and
    // resize throws, by which time the caller's locale is back.
    w.resize(n);
    return w;
}

// Owns one conversion descriptor. When the constructor throws, the destructor does not run, so the
// failed descriptor is never closed.
struct iconv_handle {
    iconv_t cd;
    iconv_handle(char const* to, char const* from) : cd(iconv_open(to, from))
    {
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv_open failed");
    }
    ~iconv_handle() { iconv_close(cd); }
    std::size_t convert(char const* in, std::size_t in_bytes, char* out, std::size_t out_bytes)
    {
        // Returns the descriptor to its initial state, so that no call depends on what an earlier
        // one left behind.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in);
        char* dst = out;
        std::size_t left = out_bytes;
        // An output buffer that is too small ends here as well, not just malformed input. On
        // success left has shrunk by the bytes written, so the result counts bytes, not
        // characters.
        if (iconv(cd, &src, &in_bytes, &dst, &left) == static_cast<std::size_t>(-1))
            throw std::runtime_error("iconv failed");
        return out_bytes - left;
    }
};

// A console output buffer whose console only counts.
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

// Sends n UTF-8 bytes through a console output buffer; returns the number of
// wide characters its console received.
__attribute__((noinline)) std::size_t decode_through_output_buffer(char const* text, std::size_t n)
{
    counting_console console;
    console.sputn(text, static_cast<std::streamsize>(n));
    // Flushes what the buffer still holds, so that received and last cover the whole text before
    // they are read.
    console.pubsync();
    // Using last in the result keeps the console's read of the output from being optimized away;
    // it adds nothing unless the final character is zero.
    return console.received + (console.last == 0);
}

// Encodes n wide characters with convert_buffer into out; returns the UTF-8
// length, or 0 when it did not fit.
__attribute__((noinline)) std::size_t encode_with_convert_buffer(char* out, std::size_t out_size, wchar_t const* text,
                                                                 std::size_t n)
{
    return kelvo::talvor::utf::convert_buffer(out, out_size, text, text + n) ? std::strlen(out) : 0;
}

using text_fn = std::string const& (*)();

void decode_kelvo(benchmark::State& state, text_fn text)
{
    std::string const& s = text();
    for (auto _ : state)
        benchmark::DoNotOptimize(decode_through_output_buffer(s.data(), s.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}

void decode_mbstowcs(benchmark::State& state, text_fn text)
{
    std::string const& s = text();
    std::vector<wchar_t> out(s.size() + 1);
    // Switched once around the loop, so the timings hold the conversion without the locale change.
    locale_t const old = uselocale(utf8_locale());
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::mbstowcs(out.data(), s.c_str(), out.size()));
        // Makes the compiler treat the contents of out as observed, so the stores into it cannot
        // be dropped.
        benchmark::ClobberMemory();
    }
    uselocale(old);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}

void decode_iconv(benchmark::State& state, text_fn text)
{
    std::string const& s = text();
    std::vector<wchar_t> out(s.size() + 1);
    iconv_handle h("WCHAR_T", "UTF-8");
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            h.convert(s.data(), s.size(), reinterpret_cast<char*>(out.data()), out.size() * sizeof(wchar_t)));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}

void encode_kelvo(benchmark::State& state, text_fn text)
{
    std::wstring const w = to_wide(text());
    // UTF-8 needs at most four bytes per character, plus the terminator: 3 wide characters get 13
    // bytes.
    std::vector<char> out(4 * w.size() + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(encode_with_convert_buffer(out.data(), out.size(), w.data(), w.size()));
        benchmark::ClobberMemory();
    }
    // Counts the UTF-8 length rather than the size of w, which keeps encoding rates comparable
    // with decoding rates.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

void encode_wcstombs(benchmark::State& state, text_fn text)
{
    std::wstring const w = to_wide(text());
    std::vector<char> out(4 * w.size() + 1);
    locale_t const old = uselocale(utf8_locale());
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::wcstombs(out.data(), w.c_str(), out.size()));
        benchmark::ClobberMemory();
    }
    uselocale(old);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

void encode_iconv(benchmark::State& state, text_fn text)
{
    std::wstring const w = to_wide(text());
    std::vector<char> out(4 * w.size() + 1);
    iconv_handle h("UTF-8", "WCHAR_T");
    for (auto _ : state) {
        // iconv measures both buffers in bytes, hence the factor sizeof(wchar_t) on the input; no
        // terminator is converted.
        benchmark::DoNotOptimize(
            h.convert(reinterpret_cast<char const*>(w.data()), w.size() * sizeof(wchar_t), out.data(), out.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

}  // namespace

// Each pair is <what>/kelvo and <what>/<peer>; MB/s counts UTF-8 bytes both ways.
int const registered = [] {
    // Runs during static initialization, before main, and the int exists only to trigger it. Three
    // texts with six benchmarks each give 18 registrations.
    struct {
        char const* name;
        text_fn text;
    } const texts[] = {{"ascii_only", ascii_only}, {"ascii_heavy", ascii_heavy}, {"mixed_scripts", mixed_scripts}};
    for (auto const& t : texts) {
        std::string const n = t.name;
        text_fn const f = t.text;
        benchmark::RegisterBenchmark(("decode_" + n + "/kelvo").c_str(), decode_kelvo, f);
        benchmark::RegisterBenchmark(("decode_" + n + "/iconv").c_str(), decode_iconv, f);
        benchmark::RegisterBenchmark(("decode_" + n + "/mbstowcs").c_str(), decode_mbstowcs, f);
        benchmark::RegisterBenchmark(("encode_" + n + "/kelvo").c_str(), encode_kelvo, f);
        benchmark::RegisterBenchmark(("encode_" + n + "/iconv").c_str(), encode_iconv, f);
        benchmark::RegisterBenchmark(("encode_" + n + "/wcstombs").c_str(), encode_wcstombs, f);
    }
    return 0;
}();
