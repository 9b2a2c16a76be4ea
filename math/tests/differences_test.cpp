// Checks the table of docs/math-differences.md row by row against kelvo and
// the platform's libm, so the published differences cannot drift from the code.
// The table's path comes from KELVO_MATH_DIFFERENCES.
#include <kelvo/math/c99.hpp>
#include <kelvo_testing/errno.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kelvo_testing::call_with_errno;

// Stand for float, double and long double. The value tells the helpers below in whose grid to
// test, compare and step a number that is carried as long double.
enum class precision { single, twice, extended };

// One function of the table, in both libraries; arguments and result are
// carried in long double, which holds every value of the three types exactly.
struct function_pair {
    precision type;
    // Both take the arguments as a vector, so functions with different signatures fit one map. The
    // vector must hold one element for a unary function and two for the others.
    std::function<long double(std::vector<long double> const&)> kelvo, platform;
};

// The word from the list's arguments column is pasted onto KELVO_ARGUMENTS_ to choose one of
// these. The name a is the parameter of the lambdas in KELVO_FUNCTION_PAIR.
#define KELVO_ARGUMENTS_unary(T) static_cast<T>(a[0])
#define KELVO_ARGUMENTS_binary(T) static_cast<T>(a[0]), static_cast<T>(a[1])
// The second argument stays long double whatever T is, as in the C library's nexttoward functions.
#define KELVO_ARGUMENTS_toward(T) static_cast<T>(a[0]), a[1]
// Makes one map entry whose key is the C name with its suffix. For log1p in float the name is
// log1pf, so the key is "log1pf" and the lambdas call kelvo_log1pf and ::log1pf.
#define KELVO_FUNCTION_PAIR(name, T, p, arguments)                                                                     \
    {                                                                                                                  \
#name,                                                                                                         \
        {                                                                                                              \
            p, [](auto const& a) -> long double { return kelvo_##name(KELVO_ARGUMENTS_##arguments(T)); },              \
                [](auto const& a) -> long double { return ::name(KELVO_ARGUMENTS_##arguments(T)); }                    \
        }                                                                                                              \
    }

// Every exported function, so that the table may name any of them.
std::map<std::string, function_pair> const& functions()
{
    static std::map<std::string, function_pair> const table = {
#define KELVO_MATH_FUNCTION(name, arguments, results)                                                                  \
    KELVO_FUNCTION_PAIR(name##f, float, precision::single, arguments),                                                 \
        KELVO_FUNCTION_PAIR(name, double, precision::twice, arguments),                                                \
        KELVO_FUNCTION_PAIR(name##l, long double, precision::extended, arguments),
#include "exported_functions.def"
    };
    return table;
}

// Tests by a round trip through the narrower type. A table argument of 0.1 fails for float and
// double, since its long double value changes when rounded; 0.5 passes. The check keeps the casts
// in the lambdas from quietly testing another argument than the row names.
bool representable(long double x, precision p)
{
    switch (p) {
    case precision::single:
        return static_cast<long double>(static_cast<float>(x)) == x;
    case precision::twice:
        return static_cast<long double>(static_cast<double>(x)) == x;
    case precision::extended:
        return true;
    }
    return false;
}

// The upper limit, itself excluded, for a result the table calls "subnormal". For floating types
// numeric_limits::min() is the smallest positive normal value, not the most negative one.
long double min_normal(precision p)
{
    switch (p) {
    case precision::single:
        return std::numeric_limits<float>::min();
    case precision::twice:
        return std::numeric_limits<double>::min();
    case precision::extended:
        return std::numeric_limits<long double>::min();
    }
    return 0;
}

// The step has to be taken in the function's own type. From 1, float goes to 1 + 2^-23, whereas a
// long double step would give 1 + 2^-63, which rounds back to 1 as a float, and a sweep would not
// advance.
long double next_up(long double x, precision p)
{
    switch (p) {
    case precision::single:
        return std::nextafter(static_cast<float>(x), std::numeric_limits<float>::infinity());
    case precision::twice:
        return std::nextafter(static_cast<double>(x), std::numeric_limits<double>::infinity());
    case precision::extended:
        return std::nextafter(x, std::numeric_limits<long double>::infinity());
    }
    return x;
}

// "+0", "-inf", "+nan", "subnormal" or a number, against a result.
::testing::AssertionResult matches(std::string const& want, long double got, precision p)
{
    bool ok;
    // NaNs need their own branch because they compare unequal to everything, themselves included.
    // The sign is part of the match here, and "subnormal" accepts positive results only.
    if (want == "+nan" || want == "-nan")
        ok = std::isnan(got) && std::signbit(got) == (want[0] == '-');
    else if (want == "subnormal")
        ok = got > 0 && got < min_normal(p);
    else {
        long double const value = want == "+inf"   ? std::numeric_limits<long double>::infinity()
                                  : want == "-inf" ? -std::numeric_limits<long double>::infinity()
                                                   : std::strtold(want.c_str(), nullptr);
        // Equality alone would take +0 for -0, hence the sign test. A number in the table is read
        // as long double and compared without tolerance, so it has to be written exactly, for
        // example in hexadecimal.
        ok = got == value && std::signbit(got) == std::signbit(value);
    }
    if (ok)
        return ::testing::AssertionSuccess();
    std::ostringstream text;
    text << std::hexfloat << got;
    return ::testing::AssertionFailure() << "got " << text.str() << ", table says " << want;
}

int errno_named(std::string const& name)
{
    if (name == "EDOM")
        return EDOM;
    if (name == "ERANGE")
        return ERANGE;
    // An unknown name is recorded as a failure, and the check then goes on as if the table said 0.
    EXPECT_EQ(name, "0") << "errno must be 0, EDOM or ERANGE";
    return 0;
}

std::string unquote(std::string cell)
{
    // Strips only the ends: " `+0` " has its first kept character at 2 and its last at 3, which
    // gives "+0". A cell of nothing but blanks and backquotes finds no position and must return
    // early, since substr would throw on npos.
    std::size_t const first = cell.find_first_not_of(" `");
    std::size_t const last = cell.find_last_not_of(" `");
    return first == std::string::npos ? std::string() : cell.substr(first, last - first + 1);
}

struct row {
    std::string call, function, kelvo, kelvo_errno, platform, platform_errno;
    std::vector<long double> arguments;
    bool range = false;  // arguments[0], arguments[1] bound every value checked
};

std::vector<row> read_table(std::string const& path)
{
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::vector<row> rows;
    // Group 1 is the function, group 2 an opening bracket that marks a range, group 3 the
    // arguments. "expm1f([1, 2])" gives expm1f, a matched bracket and "1, 2"; without the brackets
    // the same numbers would be two separate arguments.
    std::regex const call_form(R"(([a-z0-9]+)\((\[)?([^\]\)]*)\]?\))");
    std::string line;
    while (std::getline(in, line)) {
        // A test for the start of the line, as rfind with position 0 looks nowhere else. The
        // heading, the separator row and the prose don't begin with a quoted cell and are passed
        // over.
        if (line.rfind("| `", 0) != 0)
            continue;
        std::vector<std::string> cells;
        // Dropping the leading bar makes cells[0] the call instead of an empty string. Cells after
        // the fifth are allowed and ignored.
        std::stringstream split(line.substr(1));
        for (std::string cell; std::getline(split, cell, '|');)
            cells.push_back(unquote(cell));
        row r;
        std::smatch m;
        // The size is tested first so that cells[0] exists. A row that looks like data but doesn't
        // parse fails the test rather than dropping out of it unnoticed.
        if (cells.size() < 5 || !std::regex_match(cells[0], m, call_form)) {
            ADD_FAILURE() << "row not understood: " << line;
            continue;
        }
        r.call = cells[0];
        r.function = m[1];
        r.range = m[2].matched;
        // strtold skips the blank after a comma and reads hexadecimal floats as well as decimals.
        std::stringstream args(m[3]);
        for (std::string arg; std::getline(args, arg, ',');)
            r.arguments.push_back(std::strtold(arg.c_str(), nullptr));
        r.kelvo = cells[1];
        r.kelvo_errno = cells[2];
        r.platform = cells[3];
        r.platform_errno = cells[4];
        rows.push_back(r);
    }
    return rows;
}

// True when both libraries give what the row says.
bool check(function_pair const& f, row const& r, std::vector<long double> const& arguments)
{
    auto const [k, k_errno] = call_with_errno([&] { return f.kelvo(arguments); });
    auto const [p, p_errno] = call_with_errno([&] { return f.platform(arguments); });
    auto const k_match = matches(r.kelvo, k, f.type);
    auto const p_match = matches(r.platform, p, f.type);
    int const k_want = errno_named(r.kelvo_errno);
    int const p_want = errno_named(r.platform_errno);
    // EXPECT rather than ASSERT, so one run reports every mismatch of value and errno in both
    // libraries.
    EXPECT_TRUE(k_match) << "kelvo";
    EXPECT_EQ(k_errno, k_want) << "kelvo errno";
    EXPECT_TRUE(p_match) << "platform";
    EXPECT_EQ(p_errno, p_want) << "platform errno";
    // Repeats the four conditions because the EXPECT macros return nothing; the range sweep needs
    // the answer to know when to stop.
    return k_match && p_match && k_errno == k_want && p_errno == p_want;
}

TEST(MathDifferences, EveryRowHoldsForKelvoAndThePlatform)
{
    char const* path = std::getenv("KELVO_MATH_DIFFERENCES");
    ASSERT_NE(path, nullptr) << "set KELVO_MATH_DIFFERENCES to docs/math-differences.md";
    std::vector<row> const rows = read_table(path);
    // Without this, a file with no matching rows would pass with nothing checked.
    ASSERT_FALSE(rows.empty()) << "no rows in " << path;
    for (row const& r : rows) {
        SCOPED_TRACE(r.call);
        auto const f = functions().find(r.function);
        // A failed ASSERT leaves the whole test, so the rows after an unknown function are not
        // checked in that run.
        ASSERT_NE(f, functions().end()) << "no such function in the test: " << r.function;
        for (long double a : r.arguments)
            ASSERT_TRUE(representable(a, f->second.type)) << std::hexfloat << a << " is not of the function's type";
        if (!r.range) {
            check(f->second, r, r.arguments);
            continue;
        }
        // A range is a first and a last value for a function of one argument, since check() gets x
        // alone.
        ASSERT_EQ(r.arguments.size(), 2u);
        ASSERT_LT(r.arguments[0], r.arguments[1]);
        // Every value of the range; the first failure stops the sweep.
        long double x = r.arguments[0];
        // Both ends are included: for float, [1, 1 + 2^-22] checks 1, 1 + 2^-23 and 1 + 2^-22.
        // Stopping at the first failure keeps a wrong row from printing a message for each value
        // of a long range.
        for (bool ok = true; ok && x <= r.arguments[1]; x = next_up(x, f->second.type)) {
            SCOPED_TRACE(::testing::Message() << std::hexfloat << x);
            ok = check(f->second, r, {x});
        }
    }
}

}  // namespace
