// Visibility of the error-code facility. It is compiled into several
// deliverables, and each must export the same classes, tables and operations.
#pragma once

// Categories carry message() returning std::string in their virtual tables,
// codes point at categories, and system_error and the exception info hold
// strings: the whole facility exists once per string interface.
#include <kelvo/string_abi.hpp>

// Default visibility for classes (their virtual tables and type information)
// and for each inline operation that a deliverable exports as a weak symbol;
// it has to be spelt on the operations too, because the deliverables hide
// inline functions by default.
#define KELVO_SYSTEM_DECL __attribute__((visibility("default")))

// Operations that are exported must also exist out of line in every build,
// whatever the optimiser decides to inline, so that the exported set is
// stable.
#define KELVO_SYSTEM_EXPORTED_INLINE KELVO_SYSTEM_DECL __attribute__((noinline))
