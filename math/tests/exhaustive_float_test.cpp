// Every float function of one argument over all 2^32 inputs, held to the
// largest float bound of its rows in the accuracy plan, beside the platform's
// float function on the same inputs. Writes the table exhaustive_float.md in
// the working directory. Minutes per function on a few cores: not in the
// default run (label exhaustive). KELVO_EXHAUSTIVE_THREADS sets the number of
// threads (default: every core).
//
// The reference is the platform's long double function, rounded to float,
// wherever that rounding cannot be wrong: its error is a few long double
// ulps, far inside the margin below, so a value further than the margin
// from the midpoint of two floats rounds as the exact value does. Inputs
// closer to a midpoint go to MPFR, and so does one input in every
// sample_spacing, to show that the reference agrees with MPFR.
#include "accuracy.hpp"

#include <kelvo_testing/fp_bits.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

using namespace accuracy;
using kelvo_testing::error_stats;
using kelvo_testing::mpfr_number;

namespace {

// Relative distance from a midpoint below which the long double value does
// not decide the rounding: 2^14 long double ulps.
constexpr long double margin = 0x1p-50L;
constexpr std::uint32_t sample_spacing = 1u << 13;
constexpr std::uint64_t input_count = std::uint64_t(1) << 32;
constexpr std::uint64_t chunk_size = std::uint64_t(1) << 20;

using flimits = std::numeric_limits<float>;

struct function_figures {
    error_stats kelvo, platform;
    std::uint64_t kelvo_not_rounded = 0, platform_not_rounded = 0;
    std::uint64_t mpfr_calls = 0, samples = 0, disagreements = 0;
    std::uint32_t first_disagreement = 0;

    void merge(function_figures const& part)
    {
        pool(kelvo, part.kelvo);
        pool(platform, part.platform);
        kelvo_not_rounded += part.kelvo_not_rounded;
        platform_not_rounded += part.platform_not_rounded;
        mpfr_calls += part.mpfr_calls;
        samples += part.samples;
        if (disagreements == 0 && part.disagreements != 0)
            first_disagreement = part.first_disagreement;
        disagreements += part.disagreements;
    }
};

// Whether the long double value c decides its rounding to float (rounded):
// it is further than the margin from both midpoints around rounded. With an
// absolute floor the margin is at least 2^-50 itself, for functions that
// cross zero where the reference's error is absolute rather than relative.
bool decides(long double c, float rounded, bool absolute_floor)
{
    if (std::isnan(c) || std::isinf(c) || c == 0)
        return true;  // NaN, beyond every finite float, or below every subnormal
    long double const allowance = margin * std::max(std::fabs(c), absolute_floor ? 1.0L : 0.0L);
    if (std::isinf(rounded))
        return std::fabs(c) - 0x1.ffffffp127L > allowance;
    float const up = std::nextafter(rounded, flimits::infinity());
    float const down = std::nextafter(rounded, -flimits::infinity());
    long double const r = rounded;
    long double const up_mid = std::isinf(up) ? r + (r - down) / 2 : (r + up) / 2;
    long double const down_mid = std::isinf(down) ? r - (up - r) / 2 : (r + down) / 2;
    return std::fabs(c - up_mid) > allowance && std::fabs(c - down_mid) > allowance;
}

// ulp_error against the long double value instead of an MPFR one: the ulp of
// float at c, never below the smallest subnormal.
double ulp_error(float got, long double c)
{
    if (std::isnan(c) || std::isnan(got))
        return std::isnan(c) && std::isnan(got) ? 0.0 : INFINITY;
    bool const beyond_max = std::fabs(c) > flimits::max();
    if (std::isinf(got))
        return beyond_max && std::signbit(c) == std::signbit(got) ? 0.0 : INFINITY;
    int exponent = flimits::min_exponent - flimits::digits;
    long double target = c;
    if (std::isinf(c)) {
        exponent = flimits::max_exponent - flimits::digits;
        target = std::copysign(flimits::max(), c);
    } else if (c != 0) {
        int e;
        std::frexp(c, &e);
        exponent = std::max(e - flimits::digits, exponent);
    }
    return double(std::ldexp(std::fabs(got - target), -exponent));
}

bool measured_so(function f, error_measure m)
{
    for (interval const& i : plan_for<float>())
        if (i.f == f && i.measure == m)
            return true;
    return false;
}

// One function's inputs [begin, end) in encoding order, measured as its rows
// in the plan are: subnormal results left out, or results below 1 of
// negative arguments by their absolute error.
function_figures run_chunk(function f, std::uint64_t begin, std::uint64_t end)
{
    bool const normal_only = measured_so(f, error_measure::normal_ulps);
    bool const absolute_below_one = measured_so(f, error_measure::absolute_below_one);
    function_figures out;
    for (std::uint64_t b = begin; b < end; ++b) {
        float const x = kelvo_testing::float_from_bits(std::uint32_t(b));
        if (is_pole(f, x))
            continue;
        float const kelvo = call(f, x, 0.0f, false);
        float const platform = call(f, x, 0.0f, true);
        long double const c = call<long double>(f, x, 0, true);
        float reference = float(c);
        bool const decided = decides(c, reference, absolute_below_one);
        // A multiplicative hash picks the samples, so that they are not all
        // round numbers.
        bool const sampled = decided && std::uint32_t(b * 2654435761u) < input_count / sample_spacing;
        std::optional<mpfr_number> exact;
        if (!decided || sampled) {
            exact.emplace(exact_value(f, x));
            ++out.mpfr_calls;
            float const from_mpfr = exact->to<float>();
            if (sampled) {
                ++out.samples;
                bool const agrees = (std::isnan(from_mpfr) && std::isnan(reference)) || from_mpfr == reference;
                if (!agrees && out.disagreements++ == 0)
                    out.first_disagreement = std::uint32_t(b);
            } else {
                reference = from_mpfr;
            }
        }
        bool const absolute = absolute_below_one && x < 0 && std::fabs(reference) < 1 && !std::isnan(reference);
        auto const error = [&](float got) {
            if (absolute && std::isfinite(got))
                return decided ? double(std::fabs(got - c)) / flimits::epsilon()
                               : kelvo_testing::absolute_error(got, *exact) / flimits::epsilon();
            return decided ? ulp_error(got, c) : kelvo_testing::ulp_error(got, *exact);
        };
        auto const rounded_right = [&](float got) {
            return got == reference || (std::isnan(got) && std::isnan(reference));
        };
        out.kelvo_not_rounded += !rounded_right(kelvo);
        out.platform_not_rounded += !rounded_right(platform);
        if (normal_only && c != 0 && std::isfinite(c) && std::fabs(reference) < flimits::min())
            continue;
        out.kelvo.add(x, error(kelvo));
        out.platform.add(x, error(platform));
    }
    return out;
}

unsigned thread_count()
{
    if (char const* s = std::getenv("KELVO_EXHAUSTIVE_THREADS"))
        if (unsigned n = unsigned(std::strtoul(s, nullptr, 10)))
            return n;
    // The cores this process may run on, not those of the machine: a run
    // pinned to a few cores gets no more threads than it has cores.
    cpu_set_t cores;
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0)
        return unsigned(std::max(1, CPU_COUNT(&cores)));
    return std::max(1u, std::thread::hardware_concurrency());
}

function_figures run(function f)
{
    std::vector<function_figures> chunks(input_count / chunk_size);
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < thread_count(); ++t)
        threads.emplace_back([&] {
            for (std::size_t k; (k = next++) < chunks.size();)
                chunks[k] = run_chunk(f, k * chunk_size, (k + 1) * chunk_size);
        });
    for (auto& t : threads)
        t.join();
    // Merged in encoding order, so that the worst input is the same on every run.
    function_figures all;
    for (auto const& c : chunks)
        all.merge(c);
    return all;
}

double float_bound(function f)
{
    double bound = 0;
    for (interval const& i : plan_for<float>())
        if (i.f == f)
            bound = std::max(bound, i.bound<float>());
    return bound;
}

std::string hex(long double x)
{
    char text[32];
    std::snprintf(text, sizeof text, "%a", double(x));
    return text;
}

std::vector<std::string> g_table_rows;

class table_writer : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (g_table_rows.empty())
            return;
        std::string table =
            "| function | bound | kelvo max ulp | worst input | not correctly rounded | "
            "platform max ulp | worst input | not correctly rounded |\n|---|---|---|---|---|---|---|---|\n";
        for (auto const& row : g_table_rows)
            table += row;
        std::ofstream("exhaustive_float.md") << table;
        std::printf("%s(written to exhaustive_float.md)\n", table.c_str());
    }
};

::testing::Environment* const g_table_writer = ::testing::AddGlobalTestEnvironment(new table_writer);

class ExhaustiveFloat : public ::testing::TestWithParam<function> {};

TEST_P(ExhaustiveFloat, EveryInputWithinTheBound)
{
    function const f = GetParam();
    auto const start = std::chrono::steady_clock::now();
    std::clock_t const cpu_start = std::clock();
    function_figures const r = run(f);
    double const cpu_seconds = double(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    auto const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double const bound = float_bound(f);

    char row[512];
    std::snprintf(row, sizeof row, "| %s | %g | %.4g | %s | %llu | %.4g | %s | %llu |\n", name(f), bound, r.kelvo.max,
                  hex(r.kelvo.worst_argument).c_str(), static_cast<unsigned long long>(r.kelvo_not_rounded),
                  r.platform.max, hex(r.platform.worst_argument).c_str(),
                  static_cast<unsigned long long>(r.platform_not_rounded));
    g_table_rows.push_back(row);
    std::printf("%s: %.0f s on %u threads (%.0f s of CPU), %llu MPFR calls (%llu samples)\n%s", name(f), seconds,
                thread_count(), cpu_seconds, static_cast<unsigned long long>(r.mpfr_calls),
                static_cast<unsigned long long>(r.samples), row);

    EXPECT_EQ(r.disagreements, 0u) << "the long double reference and MPFR round differently, first at "
                                   << hex(kelvo_testing::float_from_bits(r.first_disagreement));
    EXPECT_LE(r.kelvo.max, bound) << r.kelvo;
}

std::vector<function> one_argument_functions()
{
    std::vector<function> out;
    for (function f : functions_in_plan_order())
        if (takes_one_argument(f))
            out.push_back(f);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Float, ExhaustiveFloat, ::testing::ValuesIn(one_argument_functions()),
                         [](auto const& info) { return std::string(name(info.param)); });

}  // namespace
