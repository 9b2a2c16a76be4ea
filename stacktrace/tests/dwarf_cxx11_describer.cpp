// A module built with the C++11 string that describes addresses through the
// dwarf back end, for a copy-on-write program that does so too.
#include <kelvo/stacktrace/frame.hpp>

#include <cstddef>
#include <cstdio>

extern "C" __attribute__((visibility("default"))) std::size_t dwarf_cxx11_source_line(void const* address)
{
    return kelvo::stacktrace::frame(address).source_line();
}

extern "C" __attribute__((visibility("default"))) void dwarf_cxx11_source_file(void const* address, char* buffer,
                                                                               std::size_t size)
{
    std::snprintf(buffer, size, "%s", kelvo::stacktrace::frame(address).source_file().c_str());
}
