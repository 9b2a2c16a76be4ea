// The six classification templates for long double, exported by kelvo_math_c99l.
#include "classification.hpp"

namespace kelvo::math::tr1 {

template int fpclassify<long double>(long double);
template bool isfinite<long double>(long double);
template bool isinf<long double>(long double);
template bool isnan<long double>(long double);
template bool isnormal<long double>(long double);
template bool signbit<long double>(long double);

}  // namespace kelvo::math::tr1
