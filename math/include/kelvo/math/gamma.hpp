// gamma_imp and lgamma_imp: Gamma(z) and log|Gamma(z)| in the evaluation
// type over a Lanczos approximation, the generic kelvo::math::lgamma and the
// lgamma load-time initialiser. No allocation; the only loops are recurrences.
#pragma once

#include "kelvo/math/checked_narrow.hpp"
#include "kelvo/math/detail/initializer.hpp"
#include "kelvo/math/detail/type_constants.hpp"
#include "kelvo/math/factorials.hpp"
#include "kelvo/math/lanczos.hpp"
#include "kelvo/math/policies/error_handling.hpp"
#include "kelvo/math/tools/big_constant.hpp"
#include "kelvo/math/tools/promotion.hpp"
#include "kelvo/math/tools/rational.hpp"

#include <cmath>
#include <limits>

namespace kelvo::math::detail {

// Argument below which the recurrence gives way to the reflection formula.
inline constexpr int gamma_reflection_bound = -20;
// Positive integers below this come from the factorial table.
inline constexpr int gamma_factorial_limit = 170;

// z sin(pi z) for z < 0. The sine is always taken of pi times a distance in
// [0, 0.5] from the nearest integer, so that its argument carries no
// rounding error from a large multiple of pi.
template <class T>
inline T reflection_factor(T z) noexcept
{
    T const a = -z;
    T const fl = std::floor(a);
    bool const odd = std::floor(fl / 2) * 2 != fl;
    T dist, multiplier;
    if (odd) {
        dist = (fl + 1) - a;
        multiplier = z;
    } else {
        dist = a - fl;
        multiplier = a;
    }
    if (dist > T(0.5))
        dist = 1 - dist;
    return std::sin(dist * type_constants<T>::pi) * multiplier;
}

// result * Gamma(z) for z > 0 (as the recurrence leaves it), +infinity and NaN.
template <class T, class Policy, class Lanczos>
T gamma_positive(T z, T result, Policy const& pol, Lanczos const&) noexcept
{
    using constants = type_constants<T>;
    if (std::floor(z) == z && z < gamma_factorial_limit)
        return result * unchecked_factorial_data<T>::factorials[static_cast<int>(z) - 1];
    if (z < constants::root_epsilon) {
        // Gamma(z) = 1/z - euler + O(z).
        if (z < constants::tiny_overflow)
            result = policies::raise_overflow_error<T>(pol);
        return result * (1 / z - constants::euler);
    }

    result *= Lanczos::lanczos_gamma_sum(z);
    T const zgh = (z + T(Lanczos::lanczos_g)) - T(0.5);
    T const lzgh = std::log(zgh);
    if (z * lzgh > constants::log_max) {
        // The power alone would overflow although Gamma(z) may not: take it
        // in two halves and divide by the exponential in between.
        if ((z * lzgh) * T(0.5) > constants::log_max)
            return policies::raise_overflow_error<T>(pol);
        T const hp = std::pow(zgh, z * T(0.5) - T(0.25));
        result = (hp / std::exp(zgh)) * result;
        if (std::numeric_limits<T>::max() / hp < result)
            return policies::raise_overflow_error<T>(pol);
        return result * hp;
    }
    return result * (std::pow(zgh, z - T(0.5)) / std::exp(zgh));
}

// Gamma(z); the reflection takes the positive side without a recursive call.
template <class T, class Policy, class Lanczos>
T gamma_imp(T z, Policy const& pol, Lanczos const& l) noexcept
{
    using constants = type_constants<T>;
    T result = 1;
    if (z <= 0) {
        if (std::floor(z) == z)  // 0, -0, negative integers and -infinity
            return policies::raise_pole_error<T>(pol);
        if (z <= gamma_reflection_bound) {
            // Gamma(z) Gamma(-z) = -pi / (z sin(pi z)).
            T const g = gamma_positive(T(-z), T(1), pol, l);
            T const s = g * reflection_factor(z);
            T const magnitude = std::fabs(s);
            if (magnitude < 1 && std::numeric_limits<T>::max() * magnitude < constants::pi) {
                T const infinity = policies::raise_overflow_error<T>(pol);
                return s > 0 ? -infinity : infinity;
            }
            T const r = -constants::pi / s;
            if (r == 0)
                return policies::raise_total_underflow_error<T>(pol);
            if (std::fabs(r) < std::numeric_limits<T>::min())
                return policies::raise_subnormal_error<T>(r, pol);
            return r;
        }
        // Gamma(z) = Gamma(z + 1) / z, at most 20 steps up to z >= 0.
        while (z < 0) {
            result /= z;
            z += 1;
        }
    }
    return gamma_positive(z, result, pol, l);
}

#define C(x) KELVO_MATH_BIG_CONSTANT(T, x)

// log Gamma(z) for root epsilon <= z < 15, with zm1 = z - 1 and zm2 = z - 2
// as exact as the caller has them. Near the zeros at 1 and 2 the result is
// a product with (z - 1) or (z - 2), so it keeps its relative accuracy there.
template <class T>
T lgamma_small_range(T z, T zm1, T zm2) noexcept
{
    T result = 0;
    if (zm1 == 0 || zm2 == 0)
        return 0;
    if (z > 2) {
        if (z >= 3) {
            // log Gamma(z) = log Gamma(z - 1) + log(z - 1), down into [2, 3).
            do {
                z -= 1;
                result += std::log(z);
            } while (z >= 3);
            zm2 = z - 2;
        }
        // (z - 2)(z + 1)(Y + R(z - 2)) on [2, 3). Measured there: lgamma within
        // 0.65 ulps in float and double, 2.2 in long double.
        static constexpr T p[] = {
            C(-0.0180355685678449379115),    C(0.0251266496199896786828),    C(0.0494103151567532234261),
            C(0.0172491608709613993962),     C(-0.000259453563205438108897), C(-0.000541009869215204396365),
            C(-0.0000324588649825948492079),
        };
        static constexpr T q[] = {
            C(1),
            C(1.96202987197795200689),
            C(1.48019669424231326699),
            C(0.541391432071720958357),
            C(0.0988504251128010129462),
            C(0.00821309674648893393293),
            C(0.000224936291922115757601),
            C(-2.23352763208617092961e-7),
        };
        static constexpr T y = 0.158963680267333984375;
        T const r = zm2 * (z + 1);
        T const R = tools::evaluate_rational(p, q, zm2);
        return (R * r + r * y) + result;
    }
    if (z < 1) {
        // log Gamma(z) = log Gamma(z + 1) - log z; the shifted differences
        // are the old values, exact, not recomputed from the rounded z + 1.
        result = -std::log(z);
        zm2 = zm1;
        zm1 = z;
        z += 1;
    }
    if (z <= T(1.5)) {
        // (z - 1)(z - 2)(Y + R(z - 1)) on [1, 1.5]. Measured there: lgamma
        // within 0.65 ulps in float and double, 2.4 in long double.
        static constexpr T p[] = {
            C(0.0490622454069039543528),   C(-0.0969117530159521214556), C(-0.414983358359495381961),
            C(-0.406567124211938417345),   C(-0.158413586390692192211),  C(-0.0240149820648571559886),
            C(-0.00100346687696279557414),
        };
        static constexpr T q[] = {
            C(1),
            C(3.02349829846463038748),
            C(3.48739585360723852573),
            C(1.91415588274426679200),
            C(0.507137738614363510828),
            C(0.0577039722690451849639),
            C(0.00195768102601107189181),
        };
        static constexpr T y = 0.52815341949462890625;
        T const R = tools::evaluate_rational(p, q, zm1);
        T const prefix = zm1 * zm2;
        return result + (R * prefix + prefix * y);
    }
    // (2 - z)(1 - z)(Y + R(2 - z)) on (1.5, 2). Measured there: lgamma within
    // 0.65 ulps in float and double, 2.3 in long double.
    static constexpr T p[] = {
        C(-0.0292329721830270012345), C(0.144216267757192309189),    C(-0.142440390738631274137),
        C(0.0542809694055053558145),  C(-0.00850535976868336437731), C(0.000431171342679297331229),
    };
    static constexpr T q[] = {
        C(1),
        C(-1.50169356054485044491),
        C(0.846973248876495016116),
        C(-0.220095151814995745556),
        C(0.0255827971559758699889),
        C(-0.00100666795539143372764),
        C(-8.27193521891290553623e-7),
    };
    static constexpr T y = 0.452017307281494140625;
    T const r = zm2 * zm1;
    T const R = tools::evaluate_rational(p, q, T(-zm2));
    return result + (R * r + r * y);
}

#undef C

// log Gamma(z) for z from root epsilon up. +infinity and NaN pass through
// the last branch.
template <class T, class Policy, class Lanczos>
T lgamma_beyond_root_epsilon(T z, Policy const& pol, Lanczos const& l) noexcept
{
    using constants = type_constants<T>;
    if (z < 15)
        return lgamma_small_range(z, T(z - 1), T(z - 2));
    if (z < 100)
        return std::log(gamma_positive(z, T(1), pol, l));
    // The Lanczos form in logarithms; its sum stops mattering once the main
    // term exceeds 20/epsilon.
    T const zgh = (z + T(Lanczos::lanczos_g)) - T(0.5);
    T result = (std::log(zgh) - 1) * (z - T(0.5));
    if (result * constants::epsilon < 20)
        result += std::log(Lanczos::lanczos_scaled_sum(z));
    return result;
}

// log|Gamma(z)|; *sign, when given and no pole is hit, receives the sign of
// Gamma(z). The reflection takes the positive side without a recursive call.
template <class T, class Policy, class Lanczos>
T lgamma_imp(T z, Policy const& pol, Lanczos const& l, int* sign) noexcept
{
    using constants = type_constants<T>;
    T result;
    int s = 1;
    if (z <= -constants::root_epsilon) {
        if (std::floor(z) == z)  // negative integers and -infinity
            return policies::raise_pole_error<T>(pol);
        // log|Gamma(z)| = log pi - log|Gamma(-z)| - log|z sin(pi z)|.
        T t = reflection_factor(z);
        s = -1;
        if (t < 0) {
            t = -t;
            s = 1;
        }
        result = (constants::log_pi - lgamma_beyond_root_epsilon(T(-z), pol, l)) - std::log(t);
    } else if (z < constants::root_epsilon) {
        if (z == 0)
            return policies::raise_pole_error<T>(pol);
        // Gamma(z) = 1/z - euler + O(z); below epsilon/4 the constant no longer counts.
        if (4 * std::fabs(z) < constants::epsilon)
            result = -std::log(std::fabs(z));
        else
            result = std::log(std::fabs(1 / z - constants::euler));
        s = z < 0 ? -1 : 1;
    } else {
        result = lgamma_beyond_root_epsilon(z, pol, l);
    }
    if (sign)
        *sign = s;
    return result;
}

}  // namespace kelvo::math::detail

namespace kelvo::math {

// log|Gamma(z)| in the evaluation type the policy gives T, with the sign of
// Gamma(z) stored through sign when it is not null, narrowed back to T.
template <class T, class Policy>
tools::promote_args_t<T> lgamma(T z, int* sign, Policy const& pol) noexcept
{
    using result_type = tools::promote_args_t<T>;
    using value_type = policies::evaluation_t<result_type, Policy>;
    value_type const r =
        detail::lgamma_imp(static_cast<value_type>(z), pol, lanczos::lanczos_for_t<value_type>(), sign);
    return policies::checked_narrow<result_type, Policy>(r);
}

}  // namespace kelvo::math

namespace kelvo::math::detail {

// Runs the lgamma path once at load, so that whatever it sets up on first use
// is done before any caller arrives. None of these arguments raises an error.
template <class T, class Policy>
struct lgamma_initializer {
    static void run() noexcept
    {
        kelvo::math::lgamma(T(2.5), nullptr, Policy());
        kelvo::math::lgamma(T(1.25), nullptr, Policy());
        kelvo::math::lgamma(T(1.75), nullptr, Policy());
    }
    static load_time_initializer<lgamma_initializer> const initializer;
    static void force_instantiate() noexcept { initializer.force_instantiate(); }
};
template <class T, class Policy>
load_time_initializer<lgamma_initializer<T, Policy>> const lgamma_initializer<T, Policy>::initializer;

}  // namespace kelvo::math::detail
