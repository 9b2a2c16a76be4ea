// The measured intervals and the bound of each, per precision. A bound is
// the measured maximum over the default sweep with a small margin, so that
// a wrong coefficient, constant or branch shows up as a failure.
#include "erf_gamma_accuracy.hpp"

namespace erf_gamma_accuracy {

namespace {

// Holds test data rather than computing anything: each plan<T> specialization returns a fresh list
// of intervals, written as function, label, lo, hi, sweep kind, bound and, for some rows,
// absolute. arguments<T> turns lo, hi and the kind into values of T, and measure evaluates a
// function and its MPFR oracle there, giving error statistics to set against the bound. Limits are
// long double so that one interval type serves all three precisions, and they are rounded to T
// only when the arguments are generated. The constants here merely shorten the rows.
constexpr auto erf = function::erf;
constexpr auto erfc = function::erfc;
// Inside this namespace these four constants hide the C library functions of the same names, so a
// bare tgamma in a row is the enumerator, not ::tgamma.
constexpr auto tgamma = function::tgamma;
constexpr auto lgamma = function::lgamma;
// Suits intervals that span many binades, such as [1e6, 4e36), where uniform sampling would put
// nearly all arguments close to the upper end.
constexpr auto encoding = sweep::encoding;
constexpr auto uniform = sweep::uniform;
// Uses lo alone, so these rows write 0 for hi. With n = 100 it yields the point and 50 neighbours
// on each side, which exercises both sides of a border.
constexpr auto around = sweep::around;
// Ignores the requested count: 1 to 40 always gives 40 arguments.
constexpr auto integers = sweep::integers;
// Set on the lgamma rows that cross the zeros between negative integers. It takes effect only for
// a finite result whose exact value lies strictly between -1 and 1; other arguments of the same
// row are still measured in ulps, so one bound has to cover both measures.
constexpr bool absolute = true;

}  // namespace

// The header declares plan without a generic body, so each precision needs its own specialization,
// and a type without one fails to link.
template <>
std::vector<interval> plan<float>()
{
    // Some bounds sit far below half an ulp because the exact value almost coincides with a float:
    // erf(4.5) is about 2e-10 below 1, while the floats just below 1 are 2^-24, about 6e-8, apart.
    // Loosening those bounds to 0.65 would hide a result that is one step off. The tgamma integers
    // run past the overflow point: tgamma(35) = 34!, about 2.95e38, still fits, and tgamma(36) =
    // 35!, about 1.03e40, does not. In the rows around -1, -19 and -20 the centre is a pole, which
    // measure skips, so only the neighbours count.
    return {
        {erf, "tiny", 0x1p-149L, 1e-10L, encoding, 0.65},
        {erf, "[1e-10, 0.5)", 1e-10L, 0.5L, encoding, 0.65},
        {erf, "[0.5, 1.5)", 0.5L, 1.5L, uniform, 0.65},
        {erf, "[1.5, 2.5)", 1.5L, 2.5L, uniform, 0.65},
        {erf, "[2.5, 4.5)", 2.5L, 4.5L, uniform, 0.65},
        {erf, "[4.5, 5.93)", 4.5L, 5.93L, uniform, 0.025},
        {erf, "saturated", 5.93L, 1e30L, encoding, 0.021},
        {erf, "negative", -6, 0, uniform, 0.65},
        {erf, "around 1e-10", 1e-10L, 0, around, 0.65},
        {erf, "around 0.5", 0.5L, 0, around, 0.65},
        {erf, "around -0.5", -0.5L, 0, around, 0.65},
        {erf, "around 1.5", 1.5L, 0, around, 0.65},
        {erf, "around 2.5", 2.5L, 0, around, 0.65},
        {erf, "around 4.5", 4.5L, 0, around, 0.025},
        {erf, "around 5.93", 0x1.7b851ep+2L, 0, around, 0.021},
        {erf, "random", -8, 8, uniform, 0.65},

        {erfc, "tiny", 0x1p-149L, 1e-10L, encoding, 0.023},
        {erfc, "[1e-10, 0.5)", 1e-10L, 0.5L, encoding, 0.65},
        {erfc, "[0.5, 1.5)", 0.5L, 1.5L, uniform, 0.65},
        {erfc, "[1.5, 2.5)", 1.5L, 2.5L, uniform, 0.65},
        {erfc, "[2.5, 4.5)", 2.5L, 4.5L, uniform, 0.65},
        {erfc, "[4.5, 10.1)", 4.5L, 10.1L, uniform, 0.65},
        {erfc, "underflow [10.1, 28)", 10.1L, 28, uniform, 0.22},
        {erfc, "negative", -10, 0, uniform, 0.65},
        {erfc, "around -0.5", -0.5L, 0, around, 0.65},
        {erfc, "around 0.5", 0.5L, 0, around, 0.65},
        {erfc, "around 1.5", 1.5L, 0, around, 0.65},
        {erfc, "around 2.5", 2.5L, 0, around, 0.65},
        {erfc, "around 4.5", 4.5L, 0, around, 0.65},
        {erfc, "around 9.19", 9.19L, 0, around, 0.65},
        {erfc, "around 28", 28, 0, around, 0.02},
        {erfc, "random", -10, 30, uniform, 0.65},

        {tgamma, "tiny", 0x1p-149L, 0x1p-26L, encoding, 0.65},
        {tgamma, "[2^-26, 1)", 0x1p-26L, 1, encoding, 0.65},
        {tgamma, "[1, 2)", 1, 2, uniform, 0.65},
        {tgamma, "[2, 10)", 2, 10, uniform, 0.65},
        {tgamma, "[10, 30)", 10, 30, uniform, 0.65},
        {tgamma, "overflow [30, 36)", 30, 36, uniform, 0.65},
        {tgamma, "integers", 1, 40, integers, 0.63},
        {tgamma, "recurrence (-20, 0)", -20, 0, uniform, 0.65},
        {tgamma, "around -1", -1, 0, around, 0.65},
        {tgamma, "around -19", -19, 0, around, 0.65},
        {tgamma, "around -20", -20, 0, around, 0.65},
        {tgamma, "reflection [-45, -20)", -45, -20, uniform, 0.65},
        {tgamma, "random", -45, 36, uniform, 0.65},

        {lgamma, "tiny", 0x1p-149L, 0x1p-26L, encoding, 0.65},
        {lgamma, "tiny negative", -0x1p-26L, -0x1p-149L, encoding, 0.65},
        {lgamma, "[2^-26, 1)", 0x1p-26L, 1, encoding, 0.65},
        {lgamma, "around 1", 1, 0, around, 0.65},
        {lgamma, "[1, 1.5]", 1, 1.5L, uniform, 0.65},
        {lgamma, "(1.5, 2)", 1.5L, 2, uniform, 0.65},
        {lgamma, "around 2", 2, 0, around, 0.65},
        {lgamma, "[2, 3)", 2, 3, uniform, 0.65},
        {lgamma, "[3, 15)", 3, 15, uniform, 0.65},
        {lgamma, "[15, 100)", 15, 100, uniform, 0.65},
        {lgamma, "[100, 1e6)", 100, 1e6L, encoding, 0.65},
        {lgamma, "large [1e6, 4e36)", 1e6L, 4e36L, encoding, 0.65},
        {lgamma, "overflow", 4e36L, 3.4e38L, encoding, 0.61},
        {lgamma, "(-20, 0)", -20, -0x1p-26L, uniform, 0.65, absolute},
        {lgamma, "reflection [-1e4, -20)", -1e4L, -20, uniform, 0.65, absolute},
        {lgamma, "random", -100, 1000, uniform, 0.65, absolute},
    };
}

// Borders that depend on the range or spacing of the type differ from the float plan, so a changed
// branch point has to be followed in each plan separately.
template <>
std::vector<interval> plan<double>()
{
    // The smallest argument, 0x1p-1074, is the smallest subnormal double. The centre
    // 0x1.b7cdfd9d7bdbbp-34 is the double nearest to 1e-10, and 0x1.7b851ep+2 is 5.93 rounded to
    // float, not to double. The erfc row at 26.54 lies where results reach about 2.6e-308, close
    // to the smallest normal double, 2.2e-308. The lgamma overflow row starts while results are
    // still finite, near 1.76e308 at 2.5e305, and so covers both sides of the crossing.
    return {
        {erf, "tiny", 0x1p-1074L, 1e-10L, encoding, 0.65},
        {erf, "[1e-10, 0.5)", 1e-10L, 0.5L, encoding, 1.1},
        {erf, "[0.5, 1.5)", 0.5L, 1.5L, uniform, 1.3},
        {erf, "[1.5, 2.5)", 1.5L, 2.5L, uniform, 0.65},
        {erf, "[2.5, 4.5)", 2.5L, 4.5L, uniform, 0.65},
        {erf, "[4.5, 5.93)", 4.5L, 5.93L, uniform, 0.65},
        {erf, "saturated", 5.93L, 1e300L, encoding, 0.59},
        {erf, "negative", -6, 0, uniform, 1.2},
        {erf, "around 1e-10", 0x1.b7cdfd9d7bdbbp-34L, 0, around, 0.8},
        {erf, "around 0.5", 0.5L, 0, around, 1.3},
        {erf, "around -0.5", -0.5L, 0, around, 1.3},
        {erf, "around 1.5", 1.5L, 0, around, 0.68},
        {erf, "around 2.5", 2.5L, 0, around, 0.65},
        {erf, "around 4.5", 4.5L, 0, around, 0.17},
        {erf, "around 5.93", 0x1.7b851ep+2L, 0, around, 0.59},
        {erf, "random", -8, 8, uniform, 1.1},

        {erfc, "tiny", 0x1p-1074L, 1e-10L, encoding, 0.63},
        {erfc, "[1e-10, 0.5)", 1e-10L, 0.5L, encoding, 0.85},
        {erfc, "[0.5, 1.5)", 0.5L, 1.5L, uniform, 1.9},
        {erfc, "[1.5, 2.5)", 1.5L, 2.5L, uniform, 0.72},
        {erfc, "[2.5, 4.5)", 2.5L, 4.5L, uniform, 0.93},
        {erfc, "[4.5, 26.5)", 4.5L, 26.5L, uniform, 1.2},
        {erfc, "underflow [26.5, 28)", 26.5L, 28, uniform, 0.78},
        {erfc, "negative", -10, 0, uniform, 0.81},
        {erfc, "around -0.5", -0.5L, 0, around, 0.96},
        {erfc, "around 0.5", 0.5L, 0, around, 2},
        {erfc, "around 1.5", 1.5L, 0, around, 1.2},
        {erfc, "around 2.5", 2.5L, 0, around, 0.92},
        {erfc, "around 4.5", 4.5L, 0, around, 0.91},
        {erfc, "around 26.54", 26.54L, 0, around, 0.75},
        {erfc, "around 28", 28, 0, around, 0.02},
        {erfc, "random", -10, 30, uniform, 1.4},

        {tgamma, "tiny", 0x1p-1074L, 3.29272253991359623327e-10L, encoding, 0.65},
        {tgamma, "[2^-31.5, 1)", 3.29272253991359623327e-10L, 1, encoding, 0.65},
        {tgamma, "[1, 2)", 1, 2, uniform, 0.65},
        {tgamma, "[2, 10)", 2, 10, uniform, 0.65},
        {tgamma, "[10, 160)", 10, 160, uniform, 0.65},
        {tgamma, "overflow [160, 172)", 160, 172, uniform, 0.65},
        {tgamma, "integers", 1, 172, integers, 0.64},
        {tgamma, "recurrence (-20, 0)", -20, 0, uniform, 0.65},
        {tgamma, "around -1", -1, 0, around, 0.65},
        {tgamma, "around -19", -19, 0, around, 0.65},
        {tgamma, "around -20", -20, 0, around, 0.65},
        {tgamma, "reflection [-185, -20)", -185, -20, uniform, 0.65},
        {tgamma, "random", -185, 172, uniform, 0.65},

        {lgamma, "tiny", 0x1p-1074L, 3.29272253991359623327e-10L, encoding, 0.65},
        {lgamma, "tiny negative", -3.29272253991359623327e-10L, -0x1p-1074L, encoding, 0.65},
        {lgamma, "[2^-31.5, 1)", 3.29272253991359623327e-10L, 1, encoding, 0.65},
        {lgamma, "around 1", 1, 0, around, 0.65},
        {lgamma, "[1, 1.5]", 1, 1.5L, uniform, 0.65},
        {lgamma, "(1.5, 2)", 1.5L, 2, uniform, 0.65},
        {lgamma, "around 2", 2, 0, around, 0.65},
        {lgamma, "[2, 3)", 2, 3, uniform, 0.65},
        {lgamma, "[3, 15)", 3, 15, uniform, 0.65},
        {lgamma, "[15, 100)", 15, 100, uniform, 0.65},
        {lgamma, "[100, 1e6)", 100, 1e6L, encoding, 0.65},
        {lgamma, "large [1e6, 2.5e305)", 1e6L, 2.5e305L, encoding, 0.65},
        {lgamma, "overflow", 2.5e305L, 1.7e308L, encoding, 0.61},
        {lgamma, "(-20, 0)", -20, -3.29272253991359623327e-10L, uniform, 0.65, absolute},
        {lgamma, "reflection [-1e6, -20)", -1e6L, -20, uniform, 0.65, absolute},
        {lgamma, "random", -100, 1000, uniform, 0.65, absolute},
    };
}

// The limits assume the 80-bit extended format, whose smallest subnormal is 0x1p-16445; literals
// such as 1e4000L exceed the range of double.
template <>
std::vector<interval> plan<long double>()
{
    // Bounds do not carry over from the narrower plans: tgamma stays within 0.65 there but is
    // allowed up to 22 here, in the row around -20. The centre 0x1.b7cdfd9d7bdbbp-34 matters in
    // this precision, because 1e-10L is a different long double and the neighbours of one do not
    // reach the other in a short sweep. Unlike in the other plans, the lgamma overflow row begins
    // beyond the crossing: at 1.1e4928 the exact value is about 1.25e4932, above the largest
    // finite value of about 1.19e4932.
    return {
        {erf, "tiny", 0x1p-16445L, 1e-10L, encoding, 1.3},
        {erf, "[1e-10, 0.5)", 1e-10L, 0.5L, encoding, 1.9},
        {erf, "[0.5, 1.5)", 0.5L, 1.5L, uniform, 2.4},
        {erf, "[1.5, 2.5)", 1.5L, 2.5L, uniform, 0.72},
        {erf, "[2.5, 4.5)", 2.5L, 4.5L, uniform, 0.65},
        {erf, "[4.5, 6.6)", 4.5L, 6.6L, uniform, 0.65},
        {erf, "saturated", 6.6L, 1e4000L, encoding, 0.26},
        {erf, "negative", -7, 0, uniform, 2},
        {erf, "around 1e-10", 0x1.b7cdfd9d7bdbbp-34L, 0, around, 1.6},
        {erf, "around 0.5", 0.5L, 0, around, 2.8},
        {erf, "around -0.5", -0.5L, 0, around, 2.8},
        {erf, "around 1.5", 1.5L, 0, around, 0.78},
        {erf, "around 2.5", 2.5L, 0, around, 0.65},
        {erf, "around 4.5", 4.5L, 0, around, 0.4},
        {erf, "around 6.6", 0x1.a66666p+2L, 0, around, 0.26},
        {erf, "random", -8, 8, uniform, 1.8},

        {erfc, "tiny", 0x1p-16445L, 1e-10L, encoding, 0.46},
        {erfc, "[1e-10, 0.5)", 1e-10L, 0.5L, encoding, 2.2},
        {erfc, "[0.5, 1.5)", 0.5L, 1.5L, uniform, 4.2},
        {erfc, "[1.5, 2.5)", 1.5L, 2.5L, uniform, 4},
        {erfc, "[2.5, 4.5)", 2.5L, 4.5L, uniform, 4.4},
        {erfc, "[4.5, 106.5)", 4.5L, 106.5L, uniform, 3.7},
        {erfc, "underflow [106.5, 110)", 106.5L, 110, uniform, 2},
        {erfc, "negative", -10, 0, uniform, 1.3},
        {erfc, "around -0.5", -0.5L, 0, around, 1.5},
        {erfc, "around 0.5", 0.5L, 0, around, 4.3},
        {erfc, "around 1.5", 1.5L, 0, around, 2.8},
        {erfc, "around 2.5", 2.5L, 0, around, 2.9},
        {erfc, "around 4.5", 4.5L, 0, around, 2.7},
        {erfc, "around 106.54", 106.54L, 0, around, 1.6},
        {erfc, "around 110", 110, 0, around, 0.02},
        {erfc, "random", -10, 110, uniform, 4.3},

        {tgamma, "tiny", 0x1p-16445L, 3.29272253991359623327e-10L, encoding, 8.1},
        {tgamma, "[2^-31.5, 1)", 3.29272253991359623327e-10L, 1, encoding, 14},
        {tgamma, "[1, 2)", 1, 2, uniform, 16},
        {tgamma, "[2, 10)", 2, 10, uniform, 19},
        {tgamma, "[10, 170)", 10, 170, uniform, 19},
        {tgamma, "[170, 1700)", 170, 1700, uniform, 15},
        {tgamma, "overflow [1700, 1756)", 1700, 1756, uniform, 5.5},
        {tgamma, "integers", 1, 172, integers, 2.9},
        {tgamma, "recurrence (-20, 0)", -20, 0, uniform, 9.3},
        {tgamma, "around -1", -1, 0, around, 12},
        {tgamma, "around -19", -19, 0, around, 9.2},
        {tgamma, "around -20", -20, 0, around, 22},
        {tgamma, "reflection [-1755, -20)", -1755, -20, uniform, 14},
        {tgamma, "random", -1755, 1756, uniform, 15},

        {lgamma, "tiny", 0x1p-16445L, 3.29272253991359623327e-10L, encoding, 1.1},
        {lgamma, "tiny negative", -3.29272253991359623327e-10L, -0x1p-16445L, encoding, 1.1},
        {lgamma, "[2^-31.5, 1)", 3.29272253991359623327e-10L, 1, encoding, 2.4},
        {lgamma, "around 1", 1, 0, around, 3.7},
        {lgamma, "[1, 1.5]", 1, 1.5L, uniform, 2.4},
        {lgamma, "(1.5, 2)", 1.5L, 2, uniform, 2.3},
        {lgamma, "around 2", 2, 0, around, 2.6},
        {lgamma, "[2, 3)", 2, 3, uniform, 2.2},
        {lgamma, "[3, 15)", 3, 15, uniform, 3.4},
        {lgamma, "[15, 100)", 15, 100, uniform, 1.2},
        {lgamma, "[100, 1e6)", 100, 1e6L, encoding, 2.8},
        {lgamma, "large [1e6, 1e4928)", 1e6L, 1e4928L, encoding, 1.9},
        {lgamma, "overflow", 1.1e4928L, 1.1e4932L, encoding, 0.02},
        {lgamma, "(-20, 0)", -20, -3.29272253991359623327e-10L, uniform, 4.5, absolute},
        {lgamma, "reflection [-1e6, -20)", -1e6L, -20, uniform, 3.2, absolute},
        {lgamma, "random", -100, 1000, uniform, 2.5, absolute},
    };
}

}  // namespace erf_gamma_accuracy
