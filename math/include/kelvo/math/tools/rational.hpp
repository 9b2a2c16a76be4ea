// Polynomial and rational evaluation of the approximations. Coefficients may
// be stored in a narrower or wider type than the one computed in; each is
// converted to the evaluation type T before use.
#pragma once

#include <cstddef>

namespace kelvo::math::tools {

// Second-order Horner scheme: with u = t*t, the even-index and the odd-index
// coefficients are each combined by Horner's rule in u from the highest index
// down, the odd part is multiplied by t and the parts are added. Two
// independent chains halve the dependency length of plain Horner. This form
// takes u from a caller that has a better square than t*t (1/(z*z) for t = 1/z).
template <class T, class C, std::size_t N>
inline T evaluate_polynomial(C const (&c)[N], T t, T u) noexcept
{
    static_assert(N > 0);
    if constexpr (N == 1) {
        return T(c[0]);
    } else {
        std::size_t const top_even = (N - 1) & ~std::size_t(1);
        std::size_t const top_odd = N % 2 == 0 ? N - 1 : N - 2;
        // Unrolled in full, the two chains overlap and each coefficient is
        // folded into its instruction instead of reloaded in a loop.
        T even = T(c[top_even]);
#pragma GCC unroll 32
        for (std::size_t i = top_even; i >= 2; i -= 2)
            even = even * u + T(c[i - 2]);
        T odd = T(c[top_odd]);
#pragma GCC unroll 32
        for (std::size_t i = top_odd; i >= 3; i -= 2)
            odd = odd * u + T(c[i - 2]);
        return even + odd * t;
    }
}

template <class T, class C, std::size_t N>
inline T evaluate_polynomial(C const (&c)[N], T t) noexcept
{
    return evaluate_polynomial(c, t, T(t * t));
}

// P(t) / Q(t), each by the second-order scheme.
template <class T, class C, std::size_t N, std::size_t M>
inline T evaluate_rational(C const (&p)[N], C const (&q)[M], T t) noexcept
{
    return evaluate_polynomial(p, t) / evaluate_polynomial(q, t);
}

}  // namespace kelvo::math::tools
