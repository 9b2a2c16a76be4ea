// Evaluation types and precision tags: in which type a promoting function
// computes, and which of its approximation sets it uses.
#pragma once

#include <limits>
#include <type_traits>

namespace kelvo::math::tools {

namespace detail {
template <class T>
using promote_one = std::conditional_t<std::is_integral_v<T>, double, T>;
}

// The common floating type of the arguments, integers counting as double.
template <class... T>
struct promote_args {
    using type = std::common_type_t<detail::promote_one<T>...>;
};
template <class... T>
using promote_args_t = typename promote_args<T...>::type;

}  // namespace kelvo::math::tools

namespace kelvo::math::policies {

template <class T, class Policy>
struct evaluation {
    using type = T;
};
template <class Policy>
struct evaluation<float, Policy> {
    using type = std::conditional_t<Policy::promote_float_type::value, double, float>;
};
template <class Policy>
struct evaluation<double, Policy> {
    using type = std::conditional_t<Policy::promote_double_type::value, long double, double>;
};
template <class T, class Policy>
using evaluation_t = typename evaluation<T, Policy>::type;

using precision_53 = std::integral_constant<int, 53>;
using precision_64 = std::integral_constant<int, 64>;

// Follows the result the call must deliver, not the arithmetic type: a double
// result evaluated in long double still uses the 53-bit approximations.
template <class Result>
using precision_tag = std::conditional_t<(std::numeric_limits<Result>::digits <= 53), precision_53, precision_64>;

}  // namespace kelvo::math::policies
