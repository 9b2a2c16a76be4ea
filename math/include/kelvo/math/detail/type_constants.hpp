// The constants of each evaluation type that the algorithms branch on and
// compute with: powers of its epsilon rounded to it, the logarithm of its
// largest value, and pi, ln 2 and Euler's constant. The long double values
// are full 80-bit constants.
#pragma once

namespace kelvo::math::detail {

template <class T>
struct type_constants;

template <>
struct type_constants<double> {
    static constexpr double epsilon = 0x1p-52;
    static constexpr double fourth_root_epsilon = 0x1p-13;
    static constexpr double root_epsilon = 0x1p-26;
    static constexpr double one_over_root_epsilon = 0x1p26;
    static constexpr double one_minus_epsilon = 0x1.ffffffffffffep-1;
    static constexpr double log_max = 709;              // log(DBL_MAX), truncated
    static constexpr double tiny_overflow = 0x1p-1024;  // 1/z overflows below
    static constexpr double ln_two = 0x1.62e42fefa39efp-1;
    static constexpr double pi = 3.141592653589793;
    static constexpr double log_pi = 1.1447298858494002;
    static constexpr double euler = 0.5772156649015329;
};

template <>
struct type_constants<long double> {
    static constexpr long double epsilon = 0x1p-63L;
    static constexpr long double fourth_root_epsilon = 0x1.306fe0a31b7152dep-16L;
    static constexpr long double root_epsilon = 0x1.6a09e667f3bcc908p-32L;  // 2^-31.5
    static constexpr long double one_over_root_epsilon = 0x1.6a09e667f3bcc90ap31L;
    static constexpr long double one_minus_epsilon = 0x1.fffffffffffffffcp-1L;
    static constexpr long double log_max = 11356;  // log(LDBL_MAX), truncated
    static constexpr long double tiny_overflow = 0x1p-16384L;
    static constexpr long double ln_two = 0x1.62e42fefa39ef358p-1L;  // the x87 unit's ln 2
    static constexpr long double pi = 3.14159265358979323851L;
    static constexpr long double log_pi = 1.14472988584940017418L;
    static constexpr long double euler = 0.577215664901532860616L;
};

}  // namespace kelvo::math::detail
