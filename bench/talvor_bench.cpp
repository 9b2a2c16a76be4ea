// UTF-8 to wide decoding through the console output buffer and wide to UTF-8
// encoding through convert_buffer, against glibc's iconv and mbstowcs /
// wcstombs on the same text. The peers get the whole text in one call.
#include "talvor_bench_kelvo.hpp"

#include <benchmark/benchmark.h>

#include <iconv.h>
#include <locale.h>

#include <cstdlib>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Runs three sample texts through three decoders and three encoders, each text repeated to nearly
// 64 KiB. The registered benchmarks take a text function rather than a string, so each text is
// built on first use. Decoders read the UTF-8 directly; encoders first turn it into wide
// characters with to_wide, outside the timed loop. The mbstowcs and wcstombs runs depend on the
// calling thread's locale, which they switch to UTF-8 around the loop and then restore, while
// iconv_handle carries its own conversion state.
constexpr std::size_t text_bytes = 64 * 1024;

std::string repeat_to_size(std::string const& unit)
{
    std::string s;
    // Only whole copies are added, so no multibyte character is cut: a 150-byte unit fits 436
    // times, 65400 bytes. An empty unit would loop forever.
    while (s.size() + unit.size() <= text_bytes)
        s += unit;
    return s;
}

// English prose in plain ASCII, as most console text is.
std::string const& ascii_only()
{
    static std::string const s =
        repeat_to_size("The quick brown fox jumps over the lazy dog near the cafe; a naive reader pays "
                       "5 euros for the resume and walks home through the quiet evening streets.\n");
    return s;
}

// English prose with the occasional accented letter and symbol.
std::string const& ascii_heavy()
{
    // The literal is split before the 5 because a hex escape takes in every hex digit that
    // follows, and \xAC5 would be read as one escape.
    static std::string const s =
        repeat_to_size("The quick brown fox jumps over the lazy dog near the caf\xC3\xA9; a na\xC3\xAFve reader pays "
                       "\xE2\x82\xAC"
                       "5 for the r\xC3\xA9sum\xC3\xA9 and walks home through the quiet evening streets.\n");
    return s;
}

// Latin, Cyrillic, Greek, CJK, Arabic and emoji in one line.
std::string const& mixed_scripts()
{
    // Characters of one to four bytes occur here; the longest kind, such as F0 9F 98 80, becomes a
    // single wchar_t where that type holds 32 bits, as on Linux.
    static std::string const s = repeat_to_size(
        "Hello \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xCE\x93\xCE\xB5\xCE\xB9\xCE\xAC "
        "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C \xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF "
        "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xF0\x9F\x98\x80\xF0\x9F\x8C\x8D caf\xC3\xA9\n");
    return s;
}

locale_t utf8_locale()
{
    // Created once and never freed. Only the character type category is taken from C.UTF-8, which
    // is what mbstowcs and wcstombs go by.
    static locale_t const l = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (!l)
        throw std::runtime_error("no C.UTF-8 locale");
    return l;
}

std::wstring to_wide(std::string const& s)
{
    locale_t const old = uselocale(utf8_locale());
    // A character takes at least one byte, so s.size() wide characters are enough, plus the
    // terminator that n leaves out.
    std::wstring w(s.size() + 1, L'\0');
    std::size_t const n = std::mbstowcs(&w[0], s.c_str(), w.size());
    uselocale(old);
    // The text has to be valid UTF-8: on a bad sequence n is size_t(-1) and resize throws, after
    // the old locale is back in place.
    w.resize(n);
    return w;
}

// Owns one iconv descriptor and must not be copied, since both destructors would close it.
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
        // Null buffers put the descriptor back in its initial state, so each call starts afresh.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in);
        char* dst = out;
        std::size_t left = out_bytes;
        if (iconv(cd, &src, &in_bytes, &dst, &left) == static_cast<std::size_t>(-1))
            throw std::runtime_error("iconv failed");
        // iconv counts left down as it writes, so this is the number of bytes produced: decoding
        // the two bytes C3 A9 to a 32-bit wchar_t gives 4.
        return out_bytes - left;
    }
};

using text_fn = std::string const& (*)();

void decode_kelvo(benchmark::State& state, text_fn text)
{
    std::string const& s = text();
    for (auto _ : state)
        benchmark::DoNotOptimize(talvor_bench::decode_through_output_buffer(s.data(), s.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}

void decode_mbstowcs(benchmark::State& state, text_fn text)
{
    std::string const& s = text();
    std::vector<wchar_t> out(s.size() + 1);
    locale_t const old = uselocale(utf8_locale());
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::mbstowcs(out.data(), s.c_str(), out.size()));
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
    std::vector<char> out(4 * w.size() + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(talvor_bench::encode_with_convert_buffer(out.data(), out.size(), w.data(), w.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

void encode_wcstombs(benchmark::State& state, text_fn text)
{
    std::wstring const w = to_wide(text());
    // At most four UTF-8 bytes per character, plus the null that wcstombs adds.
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
        // iconv counts bytes on both sides, so the wide length is scaled by sizeof(wchar_t).
        benchmark::DoNotOptimize(
            h.convert(reinterpret_cast<char const*>(w.data()), w.size() * sizeof(wchar_t), out.data(), out.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text().size()));
}

}  // namespace

// Each pair is <what>/kelvo and <what>/<peer>; MB/s counts UTF-8 bytes both ways.
int const registered = [] {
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
