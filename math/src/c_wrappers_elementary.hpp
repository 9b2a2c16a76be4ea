// The exported forms of log1p, expm1, cbrt, hypot, the inverse hyperbolic,
// rounding and neighbour functions: each promotes where its function does,
// runs the generic algorithm and converts the result back.
#pragma once

#include "c_wrappers.hpp"
#include "kelvo/math/acosh.hpp"
#include "kelvo/math/asinh.hpp"
#include "kelvo/math/atanh.hpp"
#include "kelvo/math/cbrt.hpp"
#include "kelvo/math/expm1.hpp"
#include "kelvo/math/hypot.hpp"
#include "kelvo/math/log1p.hpp"
#include "kelvo/math/next.hpp"
#include "kelvo/math/round.hpp"

namespace kelvo::math::detail {

// Own type, the platform's value after the library's checks.
template <class T>
inline T c_log1p(T x) noexcept
{
    return log1p_imp(x, c_interface_policy());
}

// In the evaluation type with the set of the result's precision, so the
// double form runs the 53-bit set in long double arithmetic.
template <class T>
inline T c_expm1(T x) noexcept
{
    return narrow<T>(expm1_imp(evaluation_t<T>(x), inner_policy(), result_precision<T>()));
}

// A cube root of a finite value neither overflows nor vanishes: plain conversion.
template <class T>
inline T c_cbrt(T x) noexcept
{
    using E = evaluation_t<T>;
    return static_cast<T>(cbrt_imp<E, c_interface_policy, T>(E(x), c_interface_policy()));
}

template <class T>
inline T c_hypot(T x, T y) noexcept
{
    return hypot_imp(x, y, c_interface_policy());
}

template <class T>
inline T c_asinh(T x) noexcept
{
    return narrow<T>(asinh_imp(evaluation_t<T>(x), inner_policy()));
}

template <class T>
inline T c_acosh(T x) noexcept
{
    return narrow<T>(acosh_imp(evaluation_t<T>(x), inner_policy()));
}

template <class T>
inline T c_atanh(T x) noexcept
{
    return narrow<T>(atanh_imp(evaluation_t<T>(x), inner_policy()));
}

template <class T>
inline T c_round(T x) noexcept
{
    return round_imp(x, c_interface_policy());
}

template <class T>
inline T c_trunc(T x) noexcept
{
    return trunc_imp(x, c_interface_policy());
}

template <class L, class T>
inline L c_lround(T x) noexcept
{
    return lround_imp<L>(x, c_interface_policy());
}

// nextafter compares in T, nexttoward in long double; both step in T.
template <class T, class U>
inline T c_nextafter(T x, U y) noexcept
{
    return nextafter_imp(x, y, c_interface_policy());
}

}  // namespace kelvo::math::detail
