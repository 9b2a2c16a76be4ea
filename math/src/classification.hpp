// Definitions of the classification templates; each fpclassify source
// instantiates them for its library's type.
#pragma once

#include "kelvo/math/fpclassify.hpp"
#include "kelvo/math/fpclassify_imp.hpp"

namespace kelvo::math::tr1 {

template <class T>
int fpclassify(T x)
{
    return detail::fpclassify_imp(x);
}
template <class T>
bool isfinite(T x)
{
    return detail::isfinite_imp(x);
}
template <class T>
bool isinf(T x)
{
    return detail::isinf_imp(x);
}
template <class T>
bool isnan(T x)
{
    return detail::isnan_imp(x);
}
template <class T>
bool isnormal(T x)
{
    return detail::isnormal_imp(x);
}
template <class T>
bool signbit(T x)
{
    return detail::signbit_imp(x);
}

}  // namespace kelvo::math::tr1
