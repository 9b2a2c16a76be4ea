// String-free door to the describing back ends, each loaded privately with
// dlopen so that two of them can be measured in one process.
#pragma once

#include <cstddef>

// Loads the back end at `path` without making its symbols global, so that
// its own calls reach its own definitions; returns its listing, or null.
void* load_stacktrace_backend(char const* path);

// The length of the listing of `count` addresses by a loaded back end.
std::size_t describe_with_backend(void* listing, void const* const* addresses, std::size_t count);

// The length of "name at file:line" for each of `count` addresses, read
// through a new libdw session over this process: the first call of the
// dwarf back end, module list and all.
std::size_t describe_in_new_dwarf_session(void const* const* addresses, std::size_t count);
