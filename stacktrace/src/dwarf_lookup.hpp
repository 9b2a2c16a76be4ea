// What the debugging information of a Dwfl session (the running process or
// files read offline) says about one code address. Shared by the in-process
// back end and by readers of crash reports; not thread-safe on one session.
#pragma once

#include <cstddef>
#include <string>

#include <elfutils/libdwfl.h>

namespace kelvo {
namespace stacktrace {
namespace detail {

struct source_info {
    std::string function;
    std::string file;
    std::size_t line = 0;
};

// Describes one address of a Dwfl session (live process or offline files):
// innermost inlined function and its line first, symbol-table name as
// fallback, only `_Z` names demangled. False when no module holds the address.
bool describe_address(Dwfl* session, Dwarf_Addr address, source_info& out);

}  // namespace detail
}  // namespace stacktrace
}  // namespace kelvo
