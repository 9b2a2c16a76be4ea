// The loaded modules as the dynamic linker knows them: the program's own file
// and the load bias of the module that holds an address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <kelvo/stacktrace/detail/config.hpp>

KELVO_STRING_NAMESPACE_BEGIN(kelvo::stacktrace::detail)

// The program's own file, as this process sees it; empty when unreadable.
inline std::string own_executable_path()
{
    std::vector<char> buffer(16);
    for (;;) {
        ssize_t const n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
        if (n == -1)
            return std::string();
        if (static_cast<std::size_t>(n) != buffer.size() - 1)
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 4);  // the path may have been cut
    }
}

// What the dynamic linker added to the file's addresses of the module that
// holds `address`; false when no loaded module holds it. The start of a
// mapping less its file offset is not that bias in general: linkers such as
// lld place segments a page away from their file offset.
inline bool module_load_bias(void const* address, std::uintptr_t& bias)
{
    Dl_info info = {};
    link_map* map = nullptr;
    if (!::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) || map == nullptr)
        return false;
    bias = map->l_addr;
    return true;
}

KELVO_STRING_NAMESPACE_END
