#include "modules.hpp"

// The test reads this line through the symbol below.
// One line, kept so: the test reads the line of this definition.
// clang-format off
extern "C" MODULE_EXPORT const int module_late_line = __LINE__ + 1;
int module_late_function(int x) { asm volatile("" : "+r"(x)); return x + 13; }
// clang-format on
