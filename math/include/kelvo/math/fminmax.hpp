// fmax and fmin in the argument type: a NaN argument yields the other one,
// and equal arguments (+0 and -0 included) yield the first.
#pragma once

namespace kelvo::math {

template <class T>
inline T fmax_imp(T x, T y) noexcept
{
    if (x != x)
        return y;
    if (y != y)
        return x;
    return y > x ? y : x;
}

template <class T>
inline T fmin_imp(T x, T y) noexcept
{
    if (x != x)
        return y;
    if (y != y)
        return x;
    return y < x ? y : x;
}

}  // namespace kelvo::math
