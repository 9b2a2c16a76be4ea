// The tour's sections register themselves; main runs them in order.
#pragma once

#include <ostream>

namespace tour {

struct section {
    section(int order, char const* title, void (*run)(std::ostream&));
};

}  // namespace tour
