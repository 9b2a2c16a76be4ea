// A digest of every exported math function's results and errno over a fixed,
// generated argument set per precision. Any change of a result bit or of an
// errno value changes the function's digest. The records live in digests/:
// common.txt for what is the same on every machine, one file per platform in
// platforms/ for the functions that rest on the platform's transcendental
// functions; scripts/math-digest writes them.
#pragma once

#include "precision.hpp"

#include <kelvo/math/fpclassify.hpp>
#include <kelvo_testing/fp_bits.hpp>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

extern "C" void kelvo_testing_call_on_stack();

namespace result_digest {

// splitmix64: a fixed, portable sequence (the standard distributions are not).
class bit_source {
public:
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        return z ^ (z >> 31);
    }
    double unit() { return double(next() >> 11) * 0x1p-53; }  // [0, 1)

private:
    std::uint64_t state_ = 0x6b656c766f;
};

class digest {
public:
    void add(std::uint64_t v)
    {
        h_ = (h_ ^ v) * 0x100000001b3;
        h_ ^= h_ >> 29;
    }
    void add(float x) { add(std::uint64_t(kelvo_testing::bits(x))); }
    void add(double x) { add(kelvo_testing::bits(x)); }
    void add(long double x)
    {
        auto const b = kelvo_testing::bits(x);  // the 80 bits, not the padding
        add(b.significand);
        add(std::uint64_t(b.sign_exponent));
    }
    void add(int v) { add(std::uint64_t(std::int64_t(v))); }
    void add(bool v) { add(std::uint64_t(v)); }
    void add(long v) { add(std::uint64_t(v)); }
    void add(long long v) { add(std::uint64_t(v)); }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 0xcbf29ce484222325;
};

// How the sets hold an argument. Float and double values are copied exactly
// by every compiler; long double ones are not: clang copies them through the
// x87 unit, which rewrites the non-canonical encodings of the set (a
// pseudo-denormal becomes its normal twin). So a long double argument is kept
// as its bytes and handed to the functions by kelvo_testing_call_on_stack.
struct long_double_argument {
    alignas(16) unsigned char bytes[16];
};

template <class T>
using stored_t = std::conditional_t<std::is_same_v<T, long double>, long_double_argument, T>;

inline long_double_argument stored_long_double(std::uint16_t sign_exponent, std::uint64_t significand)
{
    long_double_argument a{};
    std::memcpy(a.bytes, &significand, 8);
    std::memcpy(a.bytes + 8, &sign_exponent, 2);
    return a;
}

template <class T>
stored_t<T> store(T x)
{
    if constexpr (std::is_same_v<T, long double>) {
        auto const b = kelvo_testing::bits(x);  // the 80 bits; the padding stays zero
        return stored_long_double(b.sign_exponent, b.significand);
    } else {
        return x;
    }
}

// The value of a stored argument, for arithmetic on it (which canonicalises).
template <class T>
T value_of(stored_t<T> const& a)
{
    if constexpr (std::is_same_v<T, long double>) {
        long double x;
        std::memcpy(&x, a.bytes, sizeof x);
        return x;
    } else {
        return a;
    }
}

template <class T>
void add_argument(digest& d, T const& a)
{
    if constexpr (std::is_same_v<T, long_double_argument>) {
        std::uint64_t significand;
        std::uint16_t sign_exponent;
        std::memcpy(&significand, a.bytes, 8);
        std::memcpy(&sign_exponent, a.bytes + 8, 2);
        d.add(significand);
        d.add(std::uint64_t(sign_exponent));
    } else {
        d.add(a);
    }
}

// f called with the stored arguments as they are.
template <class R, class... P>
R call(R (*f)(P...), P... a)
{
    return f(a...);
}

template <class R, class... Registers>
R call_on_stack(void (*f)(), long_double_argument const* image, std::size_t count, Registers... r)
{
    using thunk = R (*)(void (*)(), void const*, std::size_t, Registers...);
    return reinterpret_cast<thunk>(&kelvo_testing_call_on_stack)(f, image, count * sizeof *image, r...);
}

template <class R>
R call(R (*f)(long double), long_double_argument const& x)
{
    return call_on_stack<R>(reinterpret_cast<void (*)()>(f), &x, 1);
}

template <class R>
R call(R (*f)(long double, long double), long_double_argument const& x, long_double_argument const& y)
{
    long_double_argument const image[] = {x, y};
    return call_on_stack<R>(reinterpret_cast<void (*)()>(f), image, 2);
}

template <class R, class T>
R call(R (*f)(T, long double), T x, long_double_argument const& y)
{
    return call_on_stack<R>(reinterpret_cast<void (*)()>(f), &y, 1, x);
}

// errno is set before each call to this, so a call that clears or
// overwrites it shows as well as one that sets it from 0.
inline constexpr int preset_errno = 9999;

template <class R, class... P>
void add_call(digest& d, R (*f)(P...), stored_t<P> const&... a)
{
    errno = 0;
    auto const r = call(f, a...);
    int const from_zero = errno;
    errno = preset_errno;
    auto const again = call(f, a...);
    int const from_preset = errno;
    d.add(r);
    d.add(from_zero);
    d.add(again);
    d.add(from_preset);
}

// x moved by k units in the last place of T (k may be negative).
template <class T>
T ulps_away(T x, int k)
{
    T const toward = k < 0 ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    for (int i = 0; i < (k < 0 ? -k : k); ++i)
        x = std::nextafter(x, toward);
    return x;
}

template <class T>
std::vector<stored_t<T>> special_values()
{
    using L = std::numeric_limits<T>;
    std::vector<stored_t<T>> v;
    for (T x : {T(0), -T(0), L::infinity(), -L::infinity(), L::quiet_NaN(), -L::quiet_NaN(), L::signaling_NaN(),
                L::denorm_min(), -L::denorm_min(), L::min(), -L::min(), L::max(), -L::max(), L::min() - L::denorm_min(),
                L::epsilon()})
        v.push_back(store(x));
    if constexpr (std::is_same_v<T, long double>) {
        v.push_back(stored_long_double(0x0000, 0x8000000000000001));  // pseudo-denormal
        v.push_back(stored_long_double(0x3fff, 0x4000000000000000));  // unnormal
        v.push_back(stored_long_double(0x7fff, 0x0000000000000000));  // pseudo-infinity
        v.push_back(stored_long_double(0x7fff, 0x4000000000000000));  // pseudo-NaN
        v.push_back(stored_long_double(0xffff, 0xc000000000000123));  // negative NaN with payload
    }
    return v;
}

// Where the algorithms change interval, approximation set or method, and
// where the results saturate, overflow or have poles; each one is visited
// from a few units in the last place below to a few above, in both signs.
template <class T>
std::vector<stored_t<T>> border_values()
{
    static constexpr double borders[] = {
        1e-10,  0x1p-26, 0x1p-31, 0x1p-32, 0x1p-13, 0x1p-16,    0x1p-8,     0.25,  0.5,   0.75,          1,
        1.25,   1.5,     1.75,    2,       2.5,     3,          3.5,        4,     4.5,   0x1.7b851ep+2, 0x1.a66666p+2,
        10,     20,      26,      27.3,    28,      34,         35.04,      100,   106.5, 110,           170,
        171.62, 1755.5,  0x1p26,  0x1p31,  0x1p32,  4.31965e25, 4.76886e25, 1e300,
    };
    std::vector<stored_t<T>> v;
    for (double b : borders)
        for (T s : {T(1), T(-1)})
            for (int k = -8; k <= 8; ++k)
                v.push_back(store(ulps_away(s * T(b), k)));
    // Poles, the factorial table and the reflection bound.
    for (int n = -200; n <= 200; ++n)
        for (int k = -2; k <= 2; ++k)
            v.push_back(store(ulps_away(T(n), k)));
    for (int n = -60; n <= 60; ++n)
        v.push_back(store(T(n) + T(0.5)));
    return v;
}

// The start of every binade, subnormal ones included, and two values inside it.
template <class T>
std::vector<stored_t<T>> binade_values(bit_source& bits)
{
    using L = std::numeric_limits<T>;
    std::vector<stored_t<T>> v;
    for (int e = L::min_exponent - L::digits; e < L::max_exponent; ++e) {
        T const start = std::ldexp(T(1), e);
        v.push_back(store(start));
        v.push_back(store(-start));
        for (int i = 0; i < 2; ++i) {
            T const x = std::ldexp(T(1 + bits.unit()), e);
            v.push_back(store(bits.next() & 1 ? -x : x));
        }
    }
    return v;
}

template <class T>
stored_t<T> random_encoding(bit_source& bits)
{
    std::uint64_t const b = bits.next();
    if constexpr (std::is_same_v<T, float>) {
        return kelvo_testing::float_from_bits(std::uint32_t(b));
    } else if constexpr (std::is_same_v<T, double>) {
        return kelvo_testing::double_from_bits(b);
    } else {
        // Canonical: the explicit integer bit is set exactly when the
        // exponent is not zero (the non-canonical ones are in the specials).
        auto const se = std::uint16_t(bits.next());
        std::uint64_t const integer_bit = std::uint64_t((se & 0x7fff) != 0) << 63;
        return stored_long_double(se, (b & ~(std::uint64_t(1) << 63)) | integer_bit);
    }
}

inline constexpr std::size_t random_count = 34000;

template <class T>
std::vector<stored_t<T>> arguments()
{
    bit_source bits;
    std::vector<stored_t<T>> v = special_values<T>();
    for (auto const& part : {border_values<T>(), binade_values<T>(bits)})
        v.insert(v.end(), part.begin(), part.end());
    for (std::size_t i = 0; i < random_count; ++i) {
        v.push_back(random_encoding<T>(bits));
        v.push_back(store(T(80 * bits.unit() - 40)));  // the working range of most functions
        // One draw per statement: the order in which a compiler evaluates
        // call arguments is unspecified, and the set must not depend on it.
        int const exponent = int(bits.next() % 81) - 40;
        T const magnitude = std::ldexp(T(1 + bits.unit()), exponent);
        v.push_back(store(bits.next() & 1 ? -magnitude : magnitude));
    }
    return v;
}

// y of the set as the second argument's type U: as it is when U is T.
template <class T, class U>
stored_t<U> as_second(stored_t<T> const& y)
{
    if constexpr (std::is_same_v<T, U>)
        return y;
    else
        return store(U(value_of<T>(y)));
}

// Every special value against every other, each argument against its
// neighbour in the set (close in magnitude in the random ranges), and against
// an argument far off in the set.
template <class T, class U>
std::vector<std::pair<stored_t<T>, stored_t<U>>> argument_pairs(std::vector<stored_t<T>> const& xs)
{
    std::vector<std::pair<stored_t<T>, stored_t<U>>> v;
    auto const specials = special_values<T>();
    for (auto const& x : specials)
        for (auto const& y : specials)
            v.emplace_back(x, as_second<T, U>(y));
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        v.emplace_back(xs[i], as_second<T, U>(xs[i + 1]));
        v.emplace_back(xs[i], as_second<T, U>(xs[(i * 40503 + 7) % xs.size()]));
    }
    if constexpr (!std::is_same_v<T, U>) {
        // nexttoward compares in long double: directions only it can see.
        // Both arguments come from x widened, so a signaling NaN arrives
        // quiet in both, as in the recorded sets.
        for (auto const& x : xs) {
            U const wide = U(value_of<T>(x));
            v.emplace_back(store(T(wide)), store(wide + wide * 0x1p-60L));
        }
    }
    return v;
}

template <class T>
struct argument_sets {
    std::vector<stored_t<T>> unary = arguments<T>();
    std::vector<std::pair<stored_t<T>, stored_t<T>>> binary = argument_pairs<T, T>(unary);
    std::vector<std::pair<stored_t<T>, stored_t<long double>>> toward = argument_pairs<T, long double>(unary);
};

template <class R, class T>
std::uint64_t digest_calls(R (*f)(T), std::vector<stored_t<T>> const& xs)
{
    digest d;
    for (auto const& x : xs)
        add_call(d, f, x);
    return d.value();
}

template <class T, class U>
std::uint64_t digest_calls(T (*f)(T, U), std::vector<std::pair<stored_t<T>, stored_t<U>>> const& xys)
{
    digest d;
    for (auto const& [x, y] : xys)
        add_call(d, f, x, y);
    return d.value();
}

// The sets themselves: a compiler that builds them differently shows here
// before any function is blamed.
template <class T>
std::uint64_t digest_arguments(argument_sets<T> const& a)
{
    digest d;
    for (auto const& x : a.unary)
        add_argument(d, x);
    for (auto const& [x, y] : a.binary) {
        add_argument(d, x);
        add_argument(d, y);
    }
    for (auto const& [x, y] : a.toward) {
        add_argument(d, x);
        add_argument(d, y);
    }
    return d.value();
}

struct named_digest {
    std::string name;
    std::uint64_t value;
};

// The twenty functions and six classification templates of one library.
template <class T>
void digest_library(std::vector<named_digest>& out, argument_sets<T> const& a)
{
#define KELVO_MATH_FUNCTION(function, arguments, results)                                                              \
    out.push_back(                                                                                                     \
        {std::string("kelvo_" #function) + precision<T>::suffix, digest_calls(precision<T>::function, a.arguments)});
#include "exported_functions.def"

    namespace tr1 = kelvo::math::tr1;
    std::string const type = std::string("<") + precision<T>::name + ">";
    out.push_back({"fpclassify" + type, digest_calls(&tr1::fpclassify<T>, a.unary)});
    out.push_back({"isfinite" + type, digest_calls(&tr1::isfinite<T>, a.unary)});
    out.push_back({"isinf" + type, digest_calls(&tr1::isinf<T>, a.unary)});
    out.push_back({"isnan" + type, digest_calls(&tr1::isnan<T>, a.unary)});
    out.push_back({"isnormal" + type, digest_calls(&tr1::isnormal<T>, a.unary)});
    out.push_back({"signbit" + type, digest_calls(&tr1::signbit<T>, a.unary)});
}

// The platform's own functions that the libraries' results rest on, over the
// same sets. log1p comes with the library's domain and pole cases, which do
// not depend on the platform: so defined, its digest is the one kelvo_log1p*
// gives, and a record made by the printer alone still names its platform.
template <class T>
T platform_log1p(T x) noexcept
{
    if (x < -1) {
        errno = EDOM;
        return std::numeric_limits<T>::quiet_NaN();
    }
    if (x == -1) {
        errno = ERANGE;
        return -std::numeric_limits<T>::infinity();
    }
    return std::log1p(x);
}
template <class T>
T platform_log(T x) noexcept
{
    return std::log(x);
}
template <class T>
T platform_exp(T x) noexcept
{
    return std::exp(x);
}
template <class T>
T platform_pow(T x, T y) noexcept
{
    return std::pow(x, y);
}
template <class T>
T platform_sin(T x) noexcept
{
    return std::sin(x);
}

template <class T>
void digest_platform(std::vector<named_digest>& out, argument_sets<T> const& a)
{
    auto const name = [&](char const* f) { return std::string("platform ") + f + precision<T>::suffix; };
    out.push_back({name("log1p"), digest_calls(&platform_log1p<T>, a.unary)});
    out.push_back({name("log"), digest_calls(&platform_log<T>, a.unary)});
    out.push_back({name("exp"), digest_calls(&platform_exp<T>, a.unary)});
    out.push_back({name("pow"), digest_calls(&platform_pow<T>, a.binary)});
    out.push_back({name("sin"), digest_calls(&platform_sin<T>, a.unary)});
}

// The functions whose results rest on the platform's log, log1p, exp, pow or
// sin (in some precision); the others are the same on every machine.
inline bool rests_on_platform(std::string const& function)
{
    enum { own, platform };
    for (char const* suffix : {precision<float>::suffix, precision<double>::suffix, precision<long double>::suffix}) {
#define KELVO_MATH_FUNCTION(name, arguments, results)                                                                  \
    if (results == platform && function == std::string("kelvo_" #name) + suffix)                                       \
        return true;
#include "exported_functions.def"
    }
    return false;
}

// What one run measures: the argument sets themselves, the platform's
// functions (which name the platform) and every exported function.
struct measurement {
    std::vector<named_digest> arguments;
    std::vector<named_digest> platform;
    std::vector<named_digest> functions;
};

template <class T>
void measure_library(measurement& m)
{
    argument_sets<T> const sets;
    m.arguments.push_back({std::string("arguments ") + precision<T>::name, digest_arguments(sets)});
    digest_platform<T>(m.platform, sets);
    digest_library<T>(m.functions, sets);
}

// The 78 function digests, in a fixed order, with the rest of the measure.
inline measurement measure()
{
    measurement m;
    measure_library<float>(m);
    measure_library<double>(m);
    measure_library<long double>(m);
    return m;
}

}  // namespace result_digest
