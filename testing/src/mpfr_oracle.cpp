// The MPFR oracle: conversions, ulp measure and argument sweeps for float,
// double and the x87 long double.
#include "kelvo_testing/mpfr_oracle.hpp"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>

namespace kelvo_testing {

// The other constructors delegate here first, directly or through one another, so one mpfr_init2
// pairs with the one mpfr_clear in the destructor. Until something is set, the number is NaN.
mpfr_number::mpfr_number(mpfr_prec_t precision)
{
    mpfr_init2(value, precision);
}
mpfr_number::mpfr_number(float x, mpfr_prec_t precision) : mpfr_number(precision)
{
    mpfr_set_flt(value, x, MPFR_RNDN);
}
mpfr_number::mpfr_number(double x, mpfr_prec_t precision) : mpfr_number(precision)
{
    mpfr_set_d(value, x, MPFR_RNDN);
}
mpfr_number::mpfr_number(long double x, mpfr_prec_t precision) : mpfr_number(precision)
{
    mpfr_set_ld(value, x, MPFR_RNDN);
}
// Takes over the source's precision before setting the value, so nothing is rounded and the copy
// is exact.
mpfr_number::mpfr_number(mpfr_number const& other) : mpfr_number(mpfr_get_prec(other.value))
{
    mpfr_set(value, other.value, MPFR_RNDN);
}
mpfr_number& mpfr_number::operator=(mpfr_number const& other)
{
    // mpfr_set_prec discards the current value and leaves NaN, so without this test a
    // self-assignment would destroy the number it is about to copy.
    if (this != &other) {
        mpfr_set_prec(value, mpfr_get_prec(other.value));
        mpfr_set(value, other.value, MPFR_RNDN);
    }
    return *this;
}
mpfr_number::~mpfr_number()
{
    mpfr_clear(value);
}

template <>
float mpfr_number::to<float>() const
{
    return mpfr_get_flt(value, MPFR_RNDN);
}
template <>
double mpfr_number::to<double>() const
{
    return mpfr_get_d(value, MPFR_RNDN);
}
template <>
long double mpfr_number::to<long double>() const
{
    return mpfr_get_ld(value, MPFR_RNDN);
}

std::string mpfr_number::to_string(int digits) const
{
    char buffer[128];
    // digits counts significant digits, not decimals. Output longer than 127 characters is cut but
    // still terminated.
    mpfr_snprintf(buffer, sizeof buffer, "%.*Rg", digits, value);
    return buffer;
}

// The only roundings are the conversion of x, which is lossless while the working precision is at
// least T's digits, and the single one f makes into out. The ternary value f returns is not used.
template <class T>
mpfr_number exact(mpfr_unary f, T x)
{
    mpfr_number in(x), out;
    f(out.get(), in.get(), MPFR_RNDN);
    return out;
}

template <class T>
mpfr_number exact(mpfr_binary f, T x, T y)
{
    mpfr_number a(x), b(y), out;
    f(out.get(), a.get(), b.get(), MPFR_RNDN);
    return out;
}

// Measures |got - exact| in units of the ulp at the exact value, not at got. For double, an exact
// 1 has MPFR exponent 1, so the ulp is 2^(1-53) = 2^-52, and a got of 1 + 2^-52 scores 1.
template <class T>
double ulp_error(T got, mpfr_number const& exact)
{
    using limits = std::numeric_limits<T>;
    mpfr_srcptr e = exact.get();
    // NaN has to be settled first, because the comparisons below have no meaning for it. Two NaNs
    // agree; one alone is infinitely wrong.
    if (mpfr_nan_p(e) || std::isnan(got))
        return mpfr_nan_p(e) && std::isnan(got) ? 0.0 : INFINITY;

    mpfr_number max(limits::max());
    bool const beyond_max = mpfr_cmpabs(e, max.get()) > 0;
    // An infinite result counts as correct when the exact value has the same sign and a magnitude
    // above the largest finite T; otherwise no finite ulp count would describe it.
    if (std::isinf(got)) {
        bool const same_sign = (mpfr_sgn(e) < 0) == std::signbit(got);
        return beyond_max && same_sign ? 0.0 : INFINITY;
    }

    // ulp at the exact value: 2^(e - p) with e the MPFR exponent (value in
    // [2^(e-1), 2^e)), never below the smallest subnormal.
    long const min_exponent = limits::min_exponent - limits::digits;
    // This floor also serves an exact zero, which has no exponent to ask for. For double it is
    // -1021 - 53 = -1074, the exponent of the smallest subnormal.
    long exponent = min_exponent;
    if (!mpfr_zero_p(e) && !mpfr_inf_p(e))
        exponent = std::max<long>(mpfr_get_exp(e) - limits::digits, min_exponent);
    if (mpfr_inf_p(e))
        exponent = limits::max_exponent - limits::digits;

    mpfr_number diff(got);
    // Subtracting an infinity would give an infinity, so the distance is taken from the largest
    // finite value with the exact value's sign, in ulps of the topmost binade.
    if (mpfr_inf_p(e)) {
        mpfr_set(diff.get(), max.get(), MPFR_RNDN);
        mpfr_setsign(diff.get(), diff.get(), mpfr_signbit(e), MPFR_RNDN);
        mpfr_sub(diff.get(), mpfr_number(got).get(), diff.get(), MPFR_RNDN);
    } else {
        mpfr_sub(diff.get(), diff.get(), e, MPFR_RNDN);
    }
    mpfr_abs(diff.get(), diff.get(), MPFR_RNDN);
    // Dividing by the ulp is a shift of the binary exponent, so it adds no rounding error;
    // rounding to double comes last.
    mpfr_mul_2si(diff.get(), diff.get(), -exponent, MPFR_RNDN);
    return mpfr_get_d(diff.get(), MPFR_RNDN);
}

template <class T>
double absolute_error(T got, mpfr_number const& exact)
{
    if (mpfr_nan_p(exact.get()) || std::isnan(got))
        return mpfr_nan_p(exact.get()) && std::isnan(got) ? 0.0 : INFINITY;
    mpfr_number diff(got);
    mpfr_sub(diff.get(), diff.get(), exact.get(), MPFR_RNDN);
    return std::fabs(mpfr_get_d(diff.get(), MPFR_RNDN));
}

void error_stats::add(long double argument, double error)
{
    // The count test lets the first argument be recorded even when its error is 0. The strict
    // comparison keeps the earliest argument among equal errors.
    if (count == 0 || error > max) {
        max = error;
        worst_argument = argument;
    }
    sum += error;
    ++count;
}

std::ostream& operator<<(std::ostream& os, error_stats const& s)
{
    // std::hexfloat stays set on a stream, so the flags are saved and put back. It is inserted
    // last so that max and mean still print in the caller's notation, while the argument appears
    // with its exact bits.
    auto const flags = os.flags();
    os << "max " << s.max << " mean " << s.mean() << " over " << s.count << " arguments, worst at " << std::hexfloat
       << s.worst_argument;
    os.flags(flags);
    return os;
}

namespace {

// A signed integer whose order is the order of the values: positive values
// ascend with their encodings, negative ones are mirrored below zero.
template <class T>
__int128 ordinal(T x)
{
    __int128 magnitude;
    bool negative;
    if constexpr (sizeof(T) == sizeof(float)) {
        std::uint32_t b;
        std::memcpy(&b, &x, sizeof b);
        negative = b >> 31;
        magnitude = b & 0x7fffffffu;
    } else if constexpr (sizeof(T) == sizeof(double)) {
        std::uint64_t b;
        std::memcpy(&b, &x, sizeof b);
        negative = b >> 63;
        magnitude = b & 0x7fffffffffffffffu;
    } else {
        std::uint64_t significand;
        std::uint16_t se;
        // The x87 format fills 10 bytes, 8 of significand and 2 of sign and exponent. The rest of
        // the object is padding with indeterminate contents and must not enter the ordinal.
        std::memcpy(&significand, &x, 8);
        std::memcpy(&se, reinterpret_cast<char const*>(&x) + 8, 2);
        negative = se >> 15;
        // The integer bit is implied by the exponent for canonical values.
        magnitude = (__int128(se & 0x7fff) << 63) | (significand & 0x7fffffffffffffffu);
    }
    // Both zeros map to 0, so a step across zero is not counted twice. As float, 1 gives
    // 0x3f800000 and -1 gives its negative.
    return negative ? -magnitude : magnitude;
}

// Inverse of ordinal, except that 0 comes back as +0, so a negative zero does not survive the
// round trip.
template <class T>
T from_ordinal(__int128 o)
{
    bool const negative = o < 0;
    __int128 const magnitude = negative ? -o : o;
    T x;
    if constexpr (sizeof(T) == sizeof(float)) {
        std::uint32_t b = std::uint32_t(magnitude) | (negative ? 0x80000000u : 0);
        std::memcpy(&x, &b, sizeof b);
    } else if constexpr (sizeof(T) == sizeof(double)) {
        std::uint64_t b = std::uint64_t(magnitude) | (negative ? 0x8000000000000000u : 0);
        std::memcpy(&x, &b, sizeof b);
    } else {
        std::uint16_t exponent = std::uint16_t(magnitude >> 63);
        std::uint64_t significand = std::uint64_t(magnitude) & 0x7fffffffffffffffu;
        // Puts back the integer bit that ordinal dropped. Zero and subnormals have exponent 0 and
        // must keep it clear.
        if (exponent != 0)
            significand |= 0x8000000000000000u;
        std::uint16_t se = exponent | (negative ? 0x8000 : 0);
        std::memset(&x, 0, sizeof x);
        std::memcpy(&x, &significand, 8);
        std::memcpy(reinterpret_cast<char*>(&x) + 8, &se, 2);
    }
    return x;
}

}  // namespace

// Spaces the points evenly by encoding rather than by value, so each binade inside the range gets
// a similar share. With more points than encodings between lo and hi, neighbours repeat.
template <class T>
std::vector<T> encoding_sweep(T lo, T hi, std::size_t n)
{
    std::vector<T> out;
    if (n == 0)
        return out;
    __int128 const a = ordinal(lo), b = ordinal(hi);
    out.reserve(n);
    // A single point would make the divisor n - 1 zero. Equal ends yield one element, whatever n
    // is.
    if (n == 1 || a == b) {
        out.push_back(lo);
        return out;
    }
    // 128 bits are needed because a long double ordinal takes up to 78 bits before it is
    // multiplied by the index. Multiplying before dividing makes the last index land exactly on
    // hi.
    __int128 const span = b - a;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(from_ordinal<T>(a + span * __int128(i) / __int128(n - 1)));
    return out;
}

template <class T>
std::vector<T> uniform_arguments(T lo, T hi, std::size_t n, std::uint64_t seed)
{
    std::mt19937_64 engine(seed);
    // Draws in long double from the half-open range [lo, hi), but narrowing to T can round a draw
    // up to hi itself. lo must not exceed hi.
    std::uniform_real_distribution<long double> dist(lo, hi);
    std::vector<T> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(static_cast<T>(dist(engine)));
    return out;
}

#define KELVO_TESTING_INSTANTIATE(T)                                                                                   \
    template mpfr_number exact<T>(mpfr_unary, T);                                                                      \
    template mpfr_number exact<T>(mpfr_binary, T, T);                                                                  \
    template double ulp_error<T>(T, mpfr_number const&);                                                               \
    template double absolute_error<T>(T, mpfr_number const&);                                                          \
    template std::vector<T> encoding_sweep<T>(T, T, std::size_t);                                                      \
    template std::vector<T> uniform_arguments<T>(T, T, std::size_t, std::uint64_t);
KELVO_TESTING_INSTANTIATE(float)
KELVO_TESTING_INSTANTIATE(double)
KELVO_TESTING_INSTANTIATE(long double)
#undef KELVO_TESTING_INSTANTIATE

}  // namespace kelvo_testing
