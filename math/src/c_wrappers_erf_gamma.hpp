// The exported error and gamma functions' shared shape: convert the argument
// exactly to the evaluation type, run the implementation under inner_policy,
// and narrow the result back with checked_narrow.
#pragma once

#include "c_wrappers.hpp"
#include "kelvo/math/erf.hpp"
#include "kelvo/math/gamma.hpp"
#include "kelvo/math/lanczos.hpp"

namespace kelvo::math::detail {

// The approximation set follows the result (53 bits for float and double),
// the arithmetic the evaluation type.
template <class T>
inline T c_erf(T x) noexcept
{
    return narrow<T>(erf_imp(evaluation_t<T>(x), false, inner_policy(), result_precision<T>()));
}

template <class T>
inline T c_erfc(T x) noexcept
{
    return narrow<T>(erf_imp(evaluation_t<T>(x), true, inner_policy(), result_precision<T>()));
}

// lanczos13m53 in double evaluation, lanczos17m64 in long double.
template <class T>
inline T c_tgamma(T x) noexcept
{
    using E = evaluation_t<T>;
    return narrow<T>(gamma_imp(E(x), inner_policy(), lanczos::lanczos_for_t<E>()));
}

template <class T>
inline T c_lgamma(T x) noexcept
{
    using E = evaluation_t<T>;
    lgamma_initializer<E, inner_policy>::force_instantiate();
    return narrow<T>(lgamma_imp(E(x), inner_policy(), lanczos::lanczos_for_t<E>(), nullptr));
}

}  // namespace kelvo::math::detail
