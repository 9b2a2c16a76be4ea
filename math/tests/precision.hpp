// Everything the math tests need of one precision: its name, suffix and bound
// column, each library's exported functions as static members, and the
// platform libm's functions of the same name as the peers of the measured
// ones, so that one typed test or report covers the three deliverables.
#pragma once

#include <kelvo/math/c99.hpp>

#include <cmath>
#include <type_traits>

// What T's library has of each: the float one, the double one or the long
// double one.
template <class T, class F, class D, class L>
constexpr auto of_precision(F for_float, D for_double, L for_long_double)
{
    if constexpr (std::is_same_v<T, float>)
        return for_float;
    else if constexpr (std::is_same_v<T, double>)
        return for_double;
    else
        return for_long_double;
}

template <class T>
struct precision {
    static_assert(std::is_floating_point_v<T>);
    static constexpr char const* name = of_precision<T>("float", "double", "long double");
    static constexpr char const* suffix = of_precision<T>("f", "", "l");
    static constexpr int column = of_precision<T>(0, 1, 2);  // of the bounds in the accuracy plan

#define KELVO_MATH_FUNCTION(function, arguments, results)                                                              \
    static constexpr auto function = of_precision<T>(&kelvo_##function##f, &kelvo_##function, &kelvo_##function##l);
#include "exported_functions.def"

    // Through the std overloads, which pick the platform's function of T.
    struct platform {
#define KELVO_MATH_PEER_unary(f) static constexpr T (*f)(T) = [](T x) { return std::f(x); };
#define KELVO_MATH_PEER_binary(f) static constexpr T (*f)(T, T) = [](T x, T y) { return std::f(x, y); };
#define KELVO_MATH_FUNCTION(f, arguments, results)
#define KELVO_MATH_MEASURED_FUNCTION(f, arguments, results, oracle) KELVO_MATH_PEER_##arguments(f)
#include "exported_functions.def"
#undef KELVO_MATH_PEER_unary
#undef KELVO_MATH_PEER_binary
    };
};
