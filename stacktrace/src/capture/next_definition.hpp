// The next definition of a symbol after the calling module, for a deliverable
// that interposes one; without it nothing could be served, so it aborts.
#pragma once

#include <kelvo/stacktrace/detail/config.hpp>

#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <unistd.h>

namespace kelvo {
namespace stacktrace {
namespace detail {

// `library` names the calling deliverable in the message.
inline void* next_definition_or_abort(char const* library, char const* symbol) noexcept
{
    void* const next = ::dlsym(RTLD_NEXT, symbol);
    if (next == nullptr) {
        // Plain writes: this may run while the runtime is throwing.
        static char const prefix[] = ": no definition of ";
        static char const suffix[] = " after this library in the symbol lookup order\n";
        ssize_t ignored = ::write(STDERR_FILENO, library, std::strlen(library));
        ignored = ::write(STDERR_FILENO, prefix, sizeof prefix - 1);
        ignored = ::write(STDERR_FILENO, symbol, std::strlen(symbol));
        ignored = ::write(STDERR_FILENO, suffix, sizeof suffix - 1);
        (void)ignored;
        std::abort();
    }
    return next;
}

}  // namespace detail
}  // namespace stacktrace
}  // namespace kelvo
