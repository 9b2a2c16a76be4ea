// Classification by comparisons on |x|. For long double every comparison is
// made by the x87 unit, which reports unsupported encodings (pseudo-NaN,
// pseudo-infinity, unnormal) as unordered, so they classify as NaN, and
// compares a pseudo-denormal as the normal value it denotes.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace kelvo::math::detail {

template <class T>
inline T magnitude(T x) noexcept
{
    return std::fabs(x);  // clears the sign bit only, for every encoding
}

template <class T>
inline int fpclassify_imp(T x) noexcept
{
    T const a = magnitude(x);
    if (a != a)
        return FP_NAN;
    if (a > std::numeric_limits<T>::max())
        return FP_INFINITE;
    if (a >= std::numeric_limits<T>::min())
        return FP_NORMAL;
    return x != 0 ? FP_SUBNORMAL : FP_ZERO;
}

template <class T>
inline bool isfinite_imp(T x) noexcept
{
    return magnitude(x) <= std::numeric_limits<T>::max();
}

template <class T>
inline bool isinf_imp(T x) noexcept
{
    return magnitude(x) > std::numeric_limits<T>::max();
}

template <class T>
inline bool isnan_imp(T x) noexcept
{
    return x != x;
}

template <class T>
inline bool isnormal_imp(T x) noexcept
{
    T const a = magnitude(x);
    return a >= std::numeric_limits<T>::min() && a <= std::numeric_limits<T>::max();
}

inline bool signbit_imp(float x) noexcept
{
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b >> 31;
}

inline bool signbit_imp(double x) noexcept
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b >> 63;
}

// fxam reports the sign in C1 for any register content, NaN or unsupported
// encodings included.
inline bool signbit_imp(long double x) noexcept
{
    unsigned short status;
    __asm__("fxam\n\tfnstsw %0" : "=a"(status) : "t"(x));
    return status & 0x0200;
}

}  // namespace kelvo::math::detail
