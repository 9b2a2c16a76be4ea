// The Lanczos approximations of the gamma function: 13 terms for double
// evaluation, 17 for long double. Each is a rational function in z whose
// denominator is the rising factorial z(z+1)...(z+N-2); constant data only.
#pragma once

#include "kelvo/math/tools/rational.hpp"

#include <cstddef>

namespace kelvo::math::lanczos {

namespace detail {

// num_(N-1) + num_(N-2) z + ... read from the top: the coefficients in the
// order the reciprocal form t = 1/z needs them.
template <class C, std::size_t N>
struct coefficients {
    C c[N];
};
template <class C, std::size_t N>
constexpr coefficients<C, N> reversed(C const (&a)[N])
{
    coefficients<C, N> r{};
    for (std::size_t i = 0; i < N; ++i)
        r.c[i] = a[N - 1 - i];
    return r;
}

// Plain Horner's rule in t from coefficient 0: sum of c_k t^(N-1-k).
template <class T, class C, std::size_t N>
inline T evaluate_from_top(C const (&c)[N], T t) noexcept
{
    T r = T(c[0]);
#pragma GCC unroll 32  // as in tools::evaluate_polynomial
    for (std::size_t k = 1; k < N; ++k)
        r = r * t + T(c[k]);
    return r;
}

// The sums of the 13-term approximation with g = 6.02468 (lanczos13m53
// below). Measured: tgamma of float within 0.65 ulps on (0, 36).
struct lanczos13m53_data {
    static constexpr double num[13] = {
        23531376880.41076,  42919803642.6491,   35711959237.35567,  17921034426.03721,  6039542586.352028,
        1439720407.3117216, 248874557.86205417, 31426415.585400194, 2876370.6289353725, 186056.26539522348,
        8071.672002365816,  210.82427775157936, 2.5066282746310002,
    };
    // num multiplied by e^(-g).
    static constexpr double num_scaled[13] = {
        56906521.913471565, 103794043.11634454, 86363131.2881386,     43338889.32467614, 14605578.087685067,
        3481712.154980646,  601859.6171681099,  75999.29304014542,    6955.999602515376, 449.9445569063168,
        19.519927882476175, 0.5098416655656676, 0.006061842346248907,
    };
    // Unsigned Stirling numbers of the first kind of order 12.
    static constexpr double den[13] = {
        0, 39916800, 120543840, 150917976, 105258076, 45995730, 13339535, 2637558, 357423, 32670, 1925, 66, 1,
    };
};

// The sums of the 17-term approximation with g = 12.2252 (lanczos17m64
// below). Measured: tgamma of double within 0.65 ulps on its whole range, of
// long double within 16 ulps on [1, 2), 19 on [2, 10) and [10, 170).
struct lanczos17m64_data {
    static constexpr long double num[17] = {
        553681095419291969.219L, 731918863887667017.250L, 453393234285807339.469L, 174701893724452790.359L,
        46866125995234723.8281L, 9281280675933215.16895L, 1403600894156674.55103L, 165345984157572.730530L,
        15333629842677.3153181L, 1123152927963.95662618L, 64763127437.9232901856L, 2908830362.65752778295L,
        99764700.5699985672982L, 2525791.60488613995994L, 44516.9403497016782865L, 488.006356752000573035L,
        2.50662827463100050247L,
    };
    static constexpr long double num_scaled[17] = {
        2715894658327.71737766L,      3590179526097.91210508L, 2223966599737.81496930L,  856940834518.956248164L,
        229885871668.749072939L,      45526171687.5461081564L, 6884887713.16517878463L,  811048596.140753186482L,
        75213915.9654082231427L,      5509245.41722426515162L, 317673.536843541912674L,  14268.2798984503552013L,
        489.361872040326367023L,      12.3894133003845444930L, 0.218362738950461496393L, 0.00239374952205844918674L,
        0.0000122954140890943521281L,
    };
    // Unsigned Stirling numbers of the first kind of order 16.
    static constexpr long double den[17] = {
        0,
        1307674368000,
        4339163001600,
        6165817614720,
        5056995703824,
        2706813345600,
        1009672107080,
        272803210680,
        54631129553,
        8207628000,
        928095740,
        78558480,
        4899622,
        218400,
        6580,
        120,
        1,
    };
    static constexpr auto num_reversed = reversed(num);
    static constexpr auto num_scaled_reversed = reversed(num_scaled);
    static constexpr auto den_reversed = reversed(den);
};

// num(z)/den(z) directly up to the bound, else in the reciprocal form.
template <class T, std::size_t N>
inline T sum_13m53(T const (&num)[N], T z, T direct_up_to) noexcept
{
    if (z <= direct_up_to)
        return tools::evaluate_rational(num, lanczos13m53_data::den, z);
    T const t = 1 / z;
    return evaluate_from_top(num, t) / evaluate_from_top(lanczos13m53_data::den, t);
}

template <class T, std::size_t N>
inline T sum_17m64(T const (&num)[N], coefficients<T, N> const& num_reversed, T z) noexcept
{
    if (z <= 1)
        return tools::evaluate_rational(num, lanczos17m64_data::den, z);
    T const t = 1 / z, u = 1 / (z * z);
    return tools::evaluate_polynomial(num_reversed.c, t, u) /
           tools::evaluate_polynomial(lanczos17m64_data::den_reversed.c, t, u);
}

}  // namespace detail

// For double evaluation. Gamma(z) ~ A(z) (z+g-0.5)^(z-0.5) / e^(z+g-0.5).
struct lanczos13m53 {
    using value_type = double;
    static constexpr double lanczos_g = 0x1.81945b98p+2;  // 6.024680040776729583740234375

    // A(z). Beyond the bound z^12 would overflow the direct form; the
    // reciprocal form divides numerator and denominator by it.
    static double lanczos_gamma_sum(double z) noexcept
    {
        return detail::sum_13m53(detail::lanczos13m53_data::num, z, 0x1.1dd9b7a852726p+85);  // 4.31965e25
    }

    // A(z) e^(-g), for log-gamma.
    static double lanczos_scaled_sum(double z) noexcept
    {
        return detail::sum_13m53(detail::lanczos13m53_data::num_scaled, z, 0x1.3b93a17d36c3cp+85);  // 4.76886e25
    }
};

// For long double evaluation, in the double and the long double library.
// Past z = 1 the reciprocal form, in powers of 1/z, is the better conditioned.
struct lanczos17m64 {
    using value_type = long double;
    static constexpr double lanczos_g = 0x1.8735065p+3;  // 12.2252227365970611572265625

    static long double lanczos_gamma_sum(long double z) noexcept
    {
        using d = detail::lanczos17m64_data;
        return detail::sum_17m64(d::num, d::num_reversed, z);
    }

    static long double lanczos_scaled_sum(long double z) noexcept
    {
        using d = detail::lanczos17m64_data;
        return detail::sum_17m64(d::num_scaled, d::num_scaled_reversed, z);
    }
};

// The approximation each evaluation type uses.
template <class T>
struct lanczos_for;
template <>
struct lanczos_for<double> {
    using type = lanczos13m53;
};
template <>
struct lanczos_for<long double> {
    using type = lanczos17m64;
};
template <class T>
using lanczos_for_t = typename lanczos_for<T>::type;

}  // namespace kelvo::math::lanczos
