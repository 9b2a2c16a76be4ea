// Stack sizes for coroutines. The hard stack limit and the page size are
// read from the system once per process and never refreshed.
#pragma once

#include <kelvo/coroutine/config.hpp>

#include <cstddef>

namespace kelvo {
namespace coroutines {

// The sizes a coroutine stack may have on this system.
struct KELVO_COROUTINE_DECL stack_traits {
    // The hard RLIMIT_STACK is unlimited.
    static bool is_unbounded() noexcept;
    // The system's page size.
    static std::size_t page_size() noexcept;
    // 8192 bytes, whatever the system says.
    static std::size_t minimum_size() noexcept;
    // The hard RLIMIT_STACK as it stands, all bits set when unlimited.
    static std::size_t maximum_size() noexcept;
    // 64 KiB, or the hard limit if that is smaller.
    static std::size_t default_size() noexcept;
};

}  // namespace coroutines
}  // namespace kelvo
