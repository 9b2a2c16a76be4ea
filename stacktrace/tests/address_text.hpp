// Small helpers of the describe tests: the hexadecimal form of an address,
// the module that holds it, and a test on the end of a text.
#pragma once

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

#include <dlfcn.h>

namespace stacktrace_test {

// "0x" and 16 upper-case digits, as descriptions write addresses.
inline std::string hex(void const* p)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%016" PRIXPTR, reinterpret_cast<std::uintptr_t>(p));
    return text;
}

inline Dl_info module_of(void const* p)
{
    Dl_info info = {};
    EXPECT_NE(::dladdr(p, &info), 0);
    return info;
}

inline bool ends_with(std::string const& text, std::string const& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace stacktrace_test
