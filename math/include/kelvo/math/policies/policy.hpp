// The compile-time error policy: one selector per kind of error, each naming
// the action, plus the two promotion switches.
#pragma once

#include <type_traits>

namespace kelvo::math::policies {

// The libraries use report_errno only; ignore_error returns the same fixed
// results without touching errno.
enum error_policy_type { ignore_error = 0, report_errno = 1 };

#define KELVO_MATH_ERROR_SELECTOR(name)                                                                                \
    template <error_policy_type Action = report_errno>                                                                 \
    struct name : std::integral_constant<error_policy_type, Action> {};
KELVO_MATH_ERROR_SELECTOR(domain_error)
KELVO_MATH_ERROR_SELECTOR(pole_error)
KELVO_MATH_ERROR_SELECTOR(overflow_error)
KELVO_MATH_ERROR_SELECTOR(total_underflow_error)
KELVO_MATH_ERROR_SELECTOR(subnormal_error)
KELVO_MATH_ERROR_SELECTOR(rounding_error)
KELVO_MATH_ERROR_SELECTOR(evaluation_error)
#undef KELVO_MATH_ERROR_SELECTOR

template <bool Promote = true>
struct promote_float : std::bool_constant<Promote> {};
template <bool Promote = true>
struct promote_double : std::bool_constant<Promote> {};

// Fills an argument slot that selects nothing.
struct default_policy {};

namespace detail {

// The first selector among Args that is an instance of Selector, else Default.
template <template <auto> class Selector, class Default, class... Args>
struct find_selector {
    using type = Default;
};
template <template <auto> class Selector, class Default, class First, class... Rest>
struct find_selector<Selector, Default, First, Rest...> : find_selector<Selector, Default, Rest...> {};
template <template <auto> class Selector, class Default, auto V, class... Rest>
struct find_selector<Selector, Default, Selector<V>, Rest...> {
    using type = Selector<V>;
};

}  // namespace detail

template <class... Selectors>
struct policy {
    using domain_error_type = typename detail::find_selector<domain_error, domain_error<>, Selectors...>::type;
    using pole_error_type = typename detail::find_selector<pole_error, pole_error<>, Selectors...>::type;
    using overflow_error_type = typename detail::find_selector<overflow_error, overflow_error<>, Selectors...>::type;
    using total_underflow_error_type =
        typename detail::find_selector<total_underflow_error, total_underflow_error<>, Selectors...>::type;
    using subnormal_error_type = typename detail::find_selector<subnormal_error, subnormal_error<>, Selectors...>::type;
    using rounding_error_type = typename detail::find_selector<rounding_error, rounding_error<>, Selectors...>::type;
    using evaluation_error_type =
        typename detail::find_selector<evaluation_error, evaluation_error<>, Selectors...>::type;
    using promote_float_type = typename detail::find_selector<promote_float, promote_float<>, Selectors...>::type;
    using promote_double_type = typename detail::find_selector<promote_double, promote_double<>, Selectors...>::type;
};

// What the exported wrappers use: every error sets errno, float is evaluated
// in double and double in long double.
using c_interface_policy = policy<domain_error<report_errno>, pole_error<report_errno>, overflow_error<report_errno>,
                                  evaluation_error<report_errno>, rounding_error<report_errno>, default_policy,
                                  default_policy, default_policy, default_policy>;

// For code that already runs in its evaluation type: no second promotion in
// it or in any generic function it calls.
using inner_policy = policy<domain_error<report_errno>, pole_error<report_errno>, overflow_error<report_errno>,
                            evaluation_error<report_errno>, rounding_error<report_errno>, promote_float<false>,
                            promote_double<false>, default_policy, default_policy>;

}  // namespace kelvo::math::policies
