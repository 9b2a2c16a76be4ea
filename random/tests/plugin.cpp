// A plugin built with the copy-on-write string that uses kelvo through that
// interface; the program that loads it may use the other one.
#include "plugin_report.hpp"

#include <cstdio>

extern "C" __attribute__((visibility("default"))) std::size_t kelvo_plugin_report(char const* missing_path, char* out,
                                                                                  std::size_t size)
{
    std::string const line = plugin_report(missing_path);
    std::snprintf(out, size, "%s", line.c_str());
    return line.size();
}

extern "C" __attribute__((visibility("default"))) void const* kelvo_plugin_system_category()
{
    return &kelvo::system::system_category();
}
