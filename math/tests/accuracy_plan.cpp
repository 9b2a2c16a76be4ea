// The measured intervals and the bound of each per precision. A bound is
// the measured maximum over the report's sweep with a small margin, so that
// a wrong coefficient, constant or branch shows up as a failure. Float and
// double evaluated in a wider type are rounded once at the end, so they stay
// within a hair of half an ulp; log1p is the platform's value (in float
// the bound is the maximum over every input, 1.29 ulps at 0x1.a827b4p-2).
#include "accuracy.hpp"

#include <kelvo/math/detail/type_constants.hpp>

#include <algorithm>

namespace accuracy {

namespace {

// The functions by their names, for the rows of the plan.
#define KELVO_MATH_FUNCTION(name, arguments, results)
// Each inclusion of the list expands one constant per measured function, while rows of the plain
// kind expand to nothing. Inside this namespace an unqualified log1p therefore means
// function::log1p, because lookup finds it before the C library's function of the same name in the
// global namespace. Without these constants the rows below would have to spell out function:: or
// would pick up a function where an enumerator is needed.
#define KELVO_MATH_MEASURED_FUNCTION(name, arguments, results, oracle) constexpr auto name = function::name;
#include "exported_functions.def"
// Short forms of the sweeps and measures that keep each row of the plan on one line. They live in
// the unnamed namespace, so they don't leak into other sources that include the header.
constexpr auto encoding = sweep::encoding;
constexpr auto uniform = sweep::uniform;
constexpr auto around = sweep::around;
constexpr auto integers = sweep::integers;
constexpr auto pairs = sweep::pairs;
constexpr auto normal = error_measure::normal_ulps;
constexpr auto absolute = error_measure::absolute_below_one;
// Fills the column of a precision in which a row is not measured. plan_for() compares a bound with
// not_measured for exact equality and drops the row on a match, so a gap has to be written with
// this constant and not with zero, which would be a bound no rounding error could meet.
constexpr double no = not_measured;

// Stand for the smallest subnormal and the largest finite value of each type.
constexpr long double smallest = 0x1p-16445L;
// The largest 80-bit long double, (2 - 2^-63) * 2^16383. Float and double can't hold it, and the
// rule stated at interval turns it into their own largest finite value, so a row from -largest to
// largest covers the whole finite range in all three columns.
constexpr long double largest = 0x1.fffffffffffffffep+16383L;

// The square roots of the 53- and 64-bit epsilons, 2^-26 and 2^-31.5: where
// the gamma functions of float and of double and long double leave their
// tiny-argument branch.
constexpr long double root_epsilon_53 = kelvo::math::detail::type_constants<double>::root_epsilon;
// Each root is both the end of a "tiny" row and the start of the row after it, so the two rows
// meet at the branch without a gap; lgamma's rows use the negated value in the same way below
// zero. Rows with a float bound take the 2^-26 root, rows with a double or long double bound the
// 2^-31.5 one.
constexpr long double root_epsilon_64 = kelvo::math::detail::type_constants<long double>::root_epsilon;

// Per type: the argument next above -1 (log1p), 1 - epsilon (atanh has poles
// within epsilon of +-1 in long double) and the largest argument whose expm1
// is finite.
constexpr long double above_minus_one[] = {-0x1.fffffep-1L, -0x1.fffffffffffffp-1L, -0x1.fffffffffffffffep-1L};
// Indexed like interval::bounds: 0 is float, 1 double, 2 long double. For float, 0x1.fffffcp-1 is
// 1 - 2^-23, two steps below 1. The plan pairs each element with a row whose other two bounds are
// "no", because the limit of one type would be wrong for another: the double value, for instance,
// rounds to 1 in float.
constexpr long double below_one[] = {0x1.fffffcp-1L, 0x1.ffffffffffffep-1L, 0x1.fffffffffffffffcp-1L};
// Slightly below the logarithm of the largest finite value of each type, which is about 88.72,
// 709.78 and 11356.5, so the results stay finite. The negated values serve as the lower limits,
// where expm1 has long since settled near -1.
constexpr long double expm1_top[] = {88.7L, 709.7L, 11355};

}  // namespace

// The text comes from stringising the same list that makes the enumerators, so log1p gives "log1p"
// and a function added to the list needs no change here. The result points to a string literal and
// stays valid for the whole program.
char const* name(function f)
{
    switch (f) {
#define KELVO_MATH_FUNCTION(name, arguments, results)
#define KELVO_MATH_MEASURED_FUNCTION(name, arguments, results, oracle)                                                 \
    case function::name:                                                                                               \
        return #name;
#include "exported_functions.def"
    }
    // Reached only by a value that matches no enumerator, such as one made by a cast; every
    // enumerator has a case from the list.
    return "?";
}

// Answers from the arguments column of the function list instead of a second table, so the two
// can't disagree.
bool takes_one_argument(function f)
{
    // The enumerators repeat the words of the arguments column, because the macro below pastes
    // that word after kind::. A column saying binary becomes kind::binary == kind::unary, which is
    // false. A new word in the column of a measured function needs an enumerator here, or the file
    // no longer compiles.
    enum class kind { unary, binary, toward };
    switch (f) {
#define KELVO_MATH_FUNCTION(name, arguments, results)
#define KELVO_MATH_MEASURED_FUNCTION(name, arguments, results, oracle)                                                 \
    case function::name:                                                                                               \
        return kind::arguments == kind::unary;
#include "exported_functions.def"
    }
    return false;
}

// Fields follow the order of interval: function, label, lo, hi, sweep, bounds for float, double
// and long double, then the measure, which is plain ulps when left out. Where a border depends on
// the precision, the same label appears in several rows with "no" in the other columns: erf's
// "saturated" ends at 1e30 for float, 1e300 for double and 1e4000 for long double. An "around" row
// uses only lo, so its hi of 0 is no limit. Moving a function's first row also moves it in the
// report.
std::vector<interval> const& plan()
{
    // The elementary functions: every binade of the domain, and uniformly
    // where the approximations and branches lie.
    static std::vector<interval> const rows{
        {log1p, "domain", above_minus_one[0], largest, encoding, {1.3, no, no}, normal},
        {log1p, "domain", above_minus_one[1], largest, encoding, {no, 0.8, no}, normal},
        {log1p, "domain", above_minus_one[2], largest, encoding, {no, no, 2.6}, normal},
        {log1p, "[-0.5, 1]", -0.5L, 1, uniform, {1.3, 0.8, 2.6}, normal},

        {expm1, "domain", -expm1_top[0], expm1_top[0], encoding, {0.51, no, no}, normal},
        {expm1, "domain", -expm1_top[1], expm1_top[1], encoding, {no, 0.6, no}, normal},
        {expm1, "domain", -expm1_top[2], expm1_top[2], encoding, {no, no, 2.2}, normal},
        {expm1, "[-0.5, 0.5]", -0.5L, 0.5L, uniform, {0.51, 0.6, 2.2}, normal},

        {cbrt, "domain", -largest, largest, encoding, {0.51, 0.51, 3.5}, normal},
        {cbrt, "[0.5, 8]", 0.5L, 8, uniform, {0.51, 0.51, 3.5}, normal},

        {asinh, "domain", -largest, largest, encoding, {0.51, 0.51, 3}, normal},
        {asinh, "[-1, 1]", -1, 1, uniform, {0.51, 0.51, 3}, normal},

        {acosh, "domain", 1, largest, encoding, {0.51, 0.51, 3}, normal},
        {acosh, "[1, 3]", 1, 3, uniform, {0.51, 0.51, 3}, normal},

        {atanh, "domain", -below_one[0], below_one[0], encoding, {0.51, no, no}, normal},
        {atanh, "domain", -below_one[1], below_one[1], encoding, {no, 0.51, no}, normal},
        {atanh, "domain", -below_one[2], below_one[2], encoding, {no, no, 2.5}, normal},
        {atanh, "(-1, 1)", -1, 1, uniform, {0.51, 0.51, 2.5}, normal},

        {hypot, "pairs", -largest, largest, pairs, {2, 2, 1.6}, normal},

        // The error and gamma functions: the intervals of the approximations,
        // their borders, the tails and random arguments; the borders move with
        // the precision.
        {erf, "tiny", smallest, 1e-10L, encoding, {0.65, 0.65, 1.3}},
        {erf, "[1e-10, 0.5)", 1e-10L, 0.5L, encoding, {0.65, 1.1, 1.9}},
        {erf, "[0.5, 1.5)", 0.5L, 1.5L, uniform, {0.65, 1.3, 2.4}},
        {erf, "[1.5, 2.5)", 1.5L, 2.5L, uniform, {0.65, 0.65, 0.72}},
        {erf, "[2.5, 4.5)", 2.5L, 4.5L, uniform, {0.65, 0.65, 0.65}},
        {erf, "[4.5, 5.93)", 4.5L, 5.93L, uniform, {0.025, 0.65, no}},
        {erf, "saturated", 5.93L, 1e30L, encoding, {0.021, no, no}},
        {erf, "negative", -6, 0, uniform, {0.65, 1.2, no}},
        {erf, "around 1e-10", 1e-10L, 0, around, {0.65, no, no}},
        {erf, "around 0.5", 0.5L, 0, around, {0.65, 1.3, 2.8}},
        {erf, "around -0.5", -0.5L, 0, around, {0.65, 1.3, 2.8}},
        {erf, "around 1.5", 1.5L, 0, around, {0.65, 0.68, 0.78}},
        {erf, "around 2.5", 2.5L, 0, around, {0.65, 0.65, 0.65}},
        {erf, "around 4.5", 4.5L, 0, around, {0.025, 0.17, 0.4}},
        {erf, "around 5.93", 0x1.7b851ep+2L, 0, around, {0.021, 0.59, no}},
        {erf, "random", -8, 8, uniform, {0.65, 1.1, 1.8}},
        {erf, "saturated", 5.93L, 1e300L, encoding, {no, 0.59, no}},
        {erf, "around 1e-10", 0x1.b7cdfd9d7bdbbp-34L, 0, around, {no, 0.8, 1.6}},
        {erf, "[4.5, 6.6)", 4.5L, 6.6L, uniform, {no, no, 0.65}},
        {erf, "saturated", 6.6L, 1e4000L, encoding, {no, no, 0.26}},
        {erf, "negative", -7, 0, uniform, {no, no, 2}},
        {erf, "around 6.6", 0x1.a66666p+2L, 0, around, {no, no, 0.26}},

        {erfc, "tiny", smallest, 1e-10L, encoding, {0.023, 0.63, 0.46}},
        {erfc, "[1e-10, 0.5)", 1e-10L, 0.5L, encoding, {0.65, 0.85, 2.2}},
        {erfc, "[0.5, 1.5)", 0.5L, 1.5L, uniform, {0.65, 1.9, 4.2}},
        {erfc, "[1.5, 2.5)", 1.5L, 2.5L, uniform, {0.65, 0.72, 4}},
        {erfc, "[2.5, 4.5)", 2.5L, 4.5L, uniform, {0.65, 0.93, 4.4}},
        {erfc, "[4.5, 10.1)", 4.5L, 10.1L, uniform, {0.65, no, no}},
        {erfc, "underflow [10.1, 28)", 10.1L, 28, uniform, {0.22, no, no}},
        {erfc, "negative", -10, 0, uniform, {0.65, 0.81, 1.3}},
        {erfc, "around -0.5", -0.5L, 0, around, {0.65, 0.96, 1.5}},
        {erfc, "around 0.5", 0.5L, 0, around, {0.65, 2, 4.3}},
        {erfc, "around 1.5", 1.5L, 0, around, {0.65, 1.2, 2.8}},
        {erfc, "around 2.5", 2.5L, 0, around, {0.65, 0.92, 2.9}},
        {erfc, "around 4.5", 4.5L, 0, around, {0.65, 0.91, 2.7}},
        {erfc, "around 9.19", 9.19L, 0, around, {0.65, no, no}},
        {erfc, "around 28", 28, 0, around, {0.02, 0.02, no}},
        {erfc, "random", -10, 30, uniform, {0.65, 1.4, no}},
        {erfc, "[4.5, 26.5)", 4.5L, 26.5L, uniform, {no, 1.2, no}},
        {erfc, "underflow [26.5, 28)", 26.5L, 28, uniform, {no, 0.78, no}},
        {erfc, "around 26.54", 26.54L, 0, around, {no, 0.75, no}},
        {erfc, "[4.5, 106.5)", 4.5L, 106.5L, uniform, {no, no, 3.7}},
        {erfc, "underflow [106.5, 110)", 106.5L, 110, uniform, {no, no, 2}},
        {erfc, "around 106.54", 106.54L, 0, around, {no, no, 1.6}},
        {erfc, "around 110", 110, 0, around, {no, no, 0.02}},
        {erfc, "random", -10, 110, uniform, {no, no, 4.3}},

        {tgamma, "tiny", smallest, root_epsilon_53, encoding, {0.65, no, no}},
        {tgamma, "[2^-26, 1)", root_epsilon_53, 1, encoding, {0.65, no, no}},
        {tgamma, "[1, 2)", 1, 2, uniform, {0.65, 0.65, 16}},
        {tgamma, "[2, 10)", 2, 10, uniform, {0.65, 0.65, 19}},
        {tgamma, "[10, 30)", 10, 30, uniform, {0.65, no, no}},
        {tgamma, "overflow [30, 36)", 30, 36, uniform, {0.65, no, no}},
        {tgamma, "integers", 1, 40, integers, {0.63, no, no}},
        {tgamma, "recurrence (-20, 0)", -20, 0, uniform, {0.65, 0.65, 9.3}},
        {tgamma, "around -1", -1, 0, around, {0.65, 0.65, 12}},
        {tgamma, "around -19", -19, 0, around, {0.65, 0.65, 9.2}},
        {tgamma, "around -20", -20, 0, around, {0.65, 0.65, 22}},
        {tgamma, "reflection [-45, -20)", -45, -20, uniform, {0.65, no, no}},
        {tgamma, "random", -45, 36, uniform, {0.65, no, no}},
        {tgamma, "tiny", smallest, root_epsilon_64, encoding, {no, 0.65, 8.1}},
        {tgamma, "[2^-31.5, 1)", root_epsilon_64, 1, encoding, {no, 0.65, 14}},
        {tgamma, "[10, 160)", 10, 160, uniform, {no, 0.65, no}},
        {tgamma, "overflow [160, 172)", 160, 172, uniform, {no, 0.65, no}},
        {tgamma, "integers", 1, 172, integers, {no, 0.64, 2.9}},
        {tgamma, "reflection [-185, -20)", -185, -20, uniform, {no, 0.65, no}},
        {tgamma, "random", -185, 172, uniform, {no, 0.65, no}},
        {tgamma, "[10, 170)", 10, 170, uniform, {no, no, 19}},
        {tgamma, "[170, 1700)", 170, 1700, uniform, {no, no, 15}},
        {tgamma, "overflow [1700, 1756)", 1700, 1756, uniform, {no, no, 5.5}},
        {tgamma, "reflection [-1755, -20)", -1755, -20, uniform, {no, no, 14}},
        {tgamma, "random", -1755, 1756, uniform, {no, no, 15}},

        {lgamma, "tiny", smallest, root_epsilon_53, encoding, {0.65, no, no}},
        {lgamma, "tiny negative", -root_epsilon_53, -smallest, encoding, {0.65, no, no}},
        {lgamma, "[2^-26, 1)", root_epsilon_53, 1, encoding, {0.65, no, no}},
        {lgamma, "around 1", 1, 0, around, {0.65, 0.65, 3.7}},
        {lgamma, "[1, 1.5]", 1, 1.5L, uniform, {0.65, 0.65, 2.4}},
        {lgamma, "(1.5, 2)", 1.5L, 2, uniform, {0.65, 0.65, 2.3}},
        {lgamma, "around 2", 2, 0, around, {0.65, 0.65, 2.6}},
        {lgamma, "[2, 3)", 2, 3, uniform, {0.65, 0.65, 2.2}},
        {lgamma, "[3, 15)", 3, 15, uniform, {0.65, 0.65, 3.4}},
        {lgamma, "[15, 100)", 15, 100, uniform, {0.65, 0.65, 1.2}},
        {lgamma, "[100, 1e6)", 100, 1e6L, encoding, {0.65, 0.65, 2.8}},
        {lgamma, "large [1e6, 4e36)", 1e6L, 4e36L, encoding, {0.65, no, no}},
        {lgamma, "overflow", 4e36L, 3.4e38L, encoding, {0.61, no, no}},
        {lgamma, "(-20, 0)", -20, -root_epsilon_53, uniform, {0.65, no, no}, absolute},
        {lgamma, "reflection [-1e4, -20)", -1e4L, -20, uniform, {0.65, no, no}, absolute},
        {lgamma, "random", -100, 1000, uniform, {0.65, 0.65, 2.5}, absolute},
        {lgamma, "tiny", smallest, root_epsilon_64, encoding, {no, 0.65, 1.1}},
        {lgamma, "tiny negative", -root_epsilon_64, -smallest, encoding, {no, 0.65, 1.1}},
        {lgamma, "[2^-31.5, 1)", root_epsilon_64, 1, encoding, {no, 0.65, 2.4}},
        {lgamma, "large [1e6, 2.5e305)", 1e6L, 2.5e305L, encoding, {no, 0.65, no}},
        {lgamma, "overflow", 2.5e305L, 1.7e308L, encoding, {no, 0.61, no}},
        {lgamma, "(-20, 0)", -20, -root_epsilon_64, uniform, {no, 0.65, 4.5}, absolute},
        {lgamma, "reflection [-1e6, -20)", -1e6L, -20, uniform, {no, 0.65, 3.2}, absolute},
        {lgamma, "large [1e6, 1e4928)", 1e6L, 1e4928L, encoding, {no, no, 1.9}},
        {lgamma, "overflow", 1.1e4928L, 1.1e4932L, encoding, {no, no, 0.02}},
    };
    // The rows are built once, on the first call, and each later call returns the same vector. The
    // labels are literals, so the copies made by plan_for() can keep the pointers.
    return rows;
}

// Derives the order from the rows themselves. A function in the list that has no row in the plan
// does not appear here, and so gets no line in the report either.
std::vector<function> const& functions_in_plan_order()
{
    // The lambda runs once, when the static is initialised, which lets a vector filled by a loop
    // still be const. It gets the rows by calling plan(), so they exist by then whichever of the
    // two functions a program calls first.
    static std::vector<function> const functions = [] {
        std::vector<function> v;
        for (interval const& i : plan())
            if (std::find(v.begin(), v.end(), i.f) == v.end())
                v.push_back(i.f);
        // Each function is present once, at the place of its first row, even when its rows are
        // split by precision: log1p has four rows and one entry. The search is linear, which is
        // cheap for so few functions.
        return v;
    }();
    return functions;
}

}  // namespace accuracy
