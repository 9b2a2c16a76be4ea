// Thresholds of the inverse hyperbolic functions in their evaluation type:
// powers of that type's epsilon, rounded to it, and ln 2. The long double
// values are full 80-bit constants.
#pragma once

namespace kelvo::math::detail {

template <class T>
struct hyperbolic_constants;

template <>
struct hyperbolic_constants<double> {
    static constexpr double fourth_root_epsilon = 0x1p-13;
    static constexpr double root_epsilon = 0x1p-26;
    static constexpr double one_over_root_epsilon = 0x1p26;
    static constexpr double one_minus_epsilon = 0x1.ffffffffffffep-1;
    static constexpr double ln_two = 0x1.62e42fefa39efp-1;
};

template <>
struct hyperbolic_constants<long double> {
    static constexpr long double fourth_root_epsilon = 0x1.306fe0a31b7152dep-16L;
    static constexpr long double root_epsilon = 0x1.6a09e667f3bcc908p-32L;
    static constexpr long double one_over_root_epsilon = 0x1.6a09e667f3bcc90ap31L;
    static constexpr long double one_minus_epsilon = 0x1.fffffffffffffffcp-1L;
    static constexpr long double ln_two = 0x1.62e42fefa39ef358p-1L;  // the x87 unit's ln 2
};

}  // namespace kelvo::math::detail
