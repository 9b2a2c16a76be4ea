// The six classification templates for double, exported by kelvo_math_c99.
#include "classification.hpp"

namespace kelvo::math::tr1 {

template int fpclassify<double>(double);
template bool isfinite<double>(double);
template bool isinf<double>(double);
template bool isnan<double>(double);
template bool isnormal<double>(double);
template bool signbit<double>(double);

}  // namespace kelvo::math::tr1
