// The stream part of the library: the standard streams already carry UTF-8
// on this platform, so all that is left is the library's marker symbol.
#include "kelvo/talvor/config.hpp"

namespace kelvo::talvor {

void dummy_exported_function() {}

}  // namespace kelvo::talvor
