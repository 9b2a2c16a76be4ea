// The six classification templates for float, exported by kelvo_math_c99f.
#include "classification.hpp"

namespace kelvo::math::tr1 {

template int fpclassify<float>(float);
template bool isfinite<float>(float);
template bool isinf<float>(float);
template bool isnan<float>(float);
template bool isnormal<float>(float);
template bool signbit<float>(float);

}  // namespace kelvo::math::tr1
