// Every one of the 2^32 float inputs of the float special functions that have
// a fast evaluation: the exported function against the double algorithm that
// defines its result, compared in result bits and errno, once from errno 0 and
// once from a preset value. The reference is that algorithm compiled here from
// the library's own headers, or, with KELVO_REFERENCE_MATH_C99F naming another
// build of libkelvo_math_c99f.so (scripts/math-float-identity builds one from
// an earlier revision), that build's exported functions. About a minute of
// CPU per function: label exhaustive. KELVO_EXHAUSTIVE_THREADS sets the number
// of threads (default 4).
#include "c_wrappers_elementary.hpp"
#include "c_wrappers_erf_gamma.hpp"

#include <kelvo/math/c99.hpp>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using unary = float (*)(float);
namespace md = kelvo::math::detail;

struct float_function {
    char const* name;
    unary exported;
    unary in_full;
};

float_function const g_functions[] = {
    {"erf", kelvo_erff, [](float x) { return md::c_erf<float>(x); }},
    {"erfc", kelvo_erfcf, [](float x) { return md::c_erfc<float>(x); }},
    {"tgamma", kelvo_tgammaf, [](float x) { return md::c_tgamma<float>(x); }},
    {"lgamma", kelvo_lgammaf, [](float x) { return md::c_lgamma<float>(x); }},
    {"asinh", kelvo_asinhf, [](float x) { return md::c_asinh<float>(x); }},
    {"acosh", kelvo_acoshf, [](float x) { return md::c_acosh<float>(x); }},
    {"atanh", kelvo_atanhf, [](float x) { return md::c_atanh<float>(x); }},
    {"cbrt", kelvo_cbrtf, [](float x) { return md::c_cbrt<float>(x); }},
    {"expm1", kelvo_expm1f, [](float x) { return md::c_expm1<float>(x); }},
};

void PrintTo(float_function const& f, std::ostream* os)
{
    *os << f.name;
}

// The reference build's function of that name, or null without one.
unary reference_from_library(char const* name)
{
    char const* path = std::getenv("KELVO_REFERENCE_MATH_C99F");
    if (!path || !*path)
        return nullptr;
    static void* const library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        ADD_FAILURE() << "cannot load " << path << ": " << dlerror();
    std::string const symbol = std::string("kelvo_") + name + "f";
    void* const f = library ? dlsym(library, symbol.c_str()) : nullptr;
    if (library && !f)
        ADD_FAILURE() << path << " has no " << symbol;
    return reinterpret_cast<unary>(f);
}

unsigned thread_count()
{
    if (char const* s = std::getenv("KELVO_EXHAUSTIVE_THREADS"))
        if (unsigned n = unsigned(std::strtoul(s, nullptr, 10)))
            return n;
    return 4;
}

std::uint32_t bits(float x)
{
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

struct mismatch_count {
    std::uint64_t count = 0;
    std::uint32_t first = 0;
};

constexpr int preset_errno = 12345;  // neither 0 nor a value the functions set

mismatch_count compare(unary tested, unary reference, std::uint64_t begin, std::uint64_t end)
{
    mismatch_count out;
    for (std::uint64_t b = begin; b < end; ++b) {
        float x;
        std::uint32_t const input = std::uint32_t(b);
        std::memcpy(&x, &input, sizeof x);
        for (int preset : {0, preset_errno}) {
            errno = preset;
            float const got = tested(x);
            int const got_errno = errno;
            errno = preset;
            float const expected = reference(x);
            int const expected_errno = errno;
            if (bits(got) != bits(expected) || got_errno != expected_errno) {
                if (out.count++ == 0)
                    out.first = input;
            }
        }
    }
    return out;
}

class FloatIdentity : public ::testing::TestWithParam<float_function> {};

TEST_P(FloatIdentity, EveryInputGivesTheBitsAndErrnoOfTheReference)
{
    float_function const& f = GetParam();
    unary reference = reference_from_library(f.name);
    if (!reference)
        reference = f.in_full;
    ASSERT_FALSE(::testing::Test::HasFailure());

    constexpr std::uint64_t inputs = std::uint64_t(1) << 32;
    constexpr std::uint64_t chunk = std::uint64_t(1) << 22;
    std::vector<mismatch_count> chunks(inputs / chunk);
    std::atomic<std::size_t> next{0};
    auto const start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < thread_count(); ++t)
        threads.emplace_back([&] {
            for (std::size_t k; (k = next++) < chunks.size();)
                chunks[k] = compare(f.exported, reference, k * chunk, (k + 1) * chunk);
        });
    for (auto& t : threads)
        t.join();
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    mismatch_count all;
    for (auto const& c : chunks) {
        if (all.count == 0 && c.count != 0)
            all.first = c.first;
        all.count += c.count;
    }
    std::printf("%s: 2^32 inputs twice in %.0f s on %u threads, against %s\n", f.name, seconds, thread_count(),
                reference == f.in_full ? "the double algorithm built here" : "the reference library");
    float first;
    std::memcpy(&first, &all.first, sizeof first);
    EXPECT_EQ(all.count, 0u) << "first at " << std::hexfloat << first << " (bits 0x" << std::hex << all.first << ")";
}

INSTANTIATE_TEST_SUITE_P(Float, FloatIdentity, ::testing::ValuesIn(g_functions),
                         [](auto const& info) { return std::string(info.param.name); });

}  // namespace
