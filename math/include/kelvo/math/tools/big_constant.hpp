// Coefficients written once as decimal literals, read as literals of the
// evaluation type: each precision gets the nearest value of its own type.
#pragma once

// Rounding the decimal straight to the type avoids the second rounding that
// going through a long double literal would add to a double coefficient.
#define KELVO_MATH_BIG_CONSTANT(T, x) (sizeof(T) > sizeof(double) ? static_cast<T>(x##L) : static_cast<T>(x))
