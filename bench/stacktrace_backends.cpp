// The describing back ends behind the addr2line benchmark, built with the
// libraries' copy-on-write strings; its interface passes no string.
#include "stacktrace_backends.hpp"

#include <kelvo/stacktrace/frame.hpp>

#include "dwarf_process.hpp"

#include <string>

#include <dlfcn.h>

namespace {

using listing_fn = std::string (*)(kelvo::stacktrace::frame const*, std::size_t);

}  // namespace

void* load_stacktrace_backend(char const* path)
{
    // Local: the back ends export the same names, and each must keep its own.
    void* const library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    return library ? ::dlsym(library, "_ZN5kelvo10stacktrace6detail9to_stringEPKNS0_5frameEm") : nullptr;
}

std::size_t describe_with_backend(void* listing, void const* const* addresses, std::size_t count)
{
    // A frame array is an address array.
    return reinterpret_cast<listing_fn>(listing)(reinterpret_cast<kelvo::stacktrace::frame const*>(addresses), count)
        .size();
}

std::size_t describe_in_new_dwarf_session(void const* const* addresses, std::size_t count)
{
    kelvo::stacktrace::detail::process_session session;
    std::size_t length = 0;
    for (std::size_t i = 0; i < count; ++i) {
        kelvo::stacktrace::detail::source_info info;
        session.describe(addresses[i], info);
        length += info.function.size() + 4 + info.file.size() + 1 + std::to_string(info.line).size();
    }
    return length;
}
