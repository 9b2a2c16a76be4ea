// Classification templates. Each math library exports the instantiations for
// its own type: `<float>` in kelvo_math_c99f, `<double>` in kelvo_math_c99,
// `<long double>` in kelvo_math_c99l.
#pragma once

#include "kelvo/math/config.hpp"

#include <cmath>  // FP_NAN, FP_INFINITE, FP_ZERO, FP_SUBNORMAL, FP_NORMAL

namespace kelvo::math::tr1 {

// @{
// The classification of x as its C99 macro of the same name does it
// (fpclassify gives FP_NAN, FP_INFINITE, FP_ZERO, FP_SUBNORMAL or
// FP_NORMAL); an x87 long double encoding the unit does not support
// classifies as NaN. Exported for float, double and long double, each by its
// math library.
template <class T>
KELVO_MATH_DECL int fpclassify(T x);
template <class T>
KELVO_MATH_DECL bool isfinite(T x);
template <class T>
KELVO_MATH_DECL bool isinf(T x);
template <class T>
KELVO_MATH_DECL bool isnan(T x);
template <class T>
KELVO_MATH_DECL bool isnormal(T x);
template <class T>
KELVO_MATH_DECL bool signbit(T x);
// @}

}  // namespace kelvo::math::tr1
