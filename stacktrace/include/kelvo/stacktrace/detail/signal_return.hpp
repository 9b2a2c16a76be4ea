// Recognises the signal trampoline in a captured trace: the frame after it is
// the instruction a signal interrupted, not a return address.
#pragma once

#include <cstdint>
#include <cstring>

#include <dlfcn.h>

namespace kelvo {
namespace stacktrace {
namespace detail {

// Whether the code at an address is the C library's signal restorer, where a
// signal handler returns to: `mov $15, %rax; syscall` on x86-64, known by its
// bytes as the unwinder itself knows it. Reads the bytes unchecked: only for
// an address that the unwinder has just reported, whose bytes it has read
// itself where it found no unwind information (and which lies in a loaded
// module where it found some).
inline bool is_signal_return_unchecked(void const* address) noexcept
{
#if defined(__x86_64__) && defined(__linux__)
    static unsigned char const restorer[] = {0x48, 0xc7, 0xc0, 0x0f, 0x00, 0x00, 0x00, 0x0f, 0x05};
    std::uintptr_t const at = reinterpret_cast<std::uintptr_t>(address);
    if (address == nullptr || at / 4096 != (at + sizeof restorer - 1) / 4096)
        return false;
    return std::memcmp(address, restorer, sizeof restorer) == 0;
#else
    (void)address;
    return false;
#endif
}

// The same for any address, such as one from a dump: the bytes are read only
// inside a loaded module and on one page, so that the check cannot fault.
inline bool is_signal_return(void const* address) noexcept
{
    Dl_info info;
    return address != nullptr && ::dladdr(address, &info) && is_signal_return_unchecked(address);
}

}  // namespace detail
}  // namespace stacktrace
}  // namespace kelvo
