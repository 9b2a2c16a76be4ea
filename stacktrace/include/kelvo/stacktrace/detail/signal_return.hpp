// Recognises the signal trampoline in a captured trace: the frame after it is
// the instruction a signal interrupted, not a return address.
#pragma once

#include <cstdint>
#include <cstring>

#include <dlfcn.h>

namespace kelvo {
namespace stacktrace {
namespace detail {

// Whether a captured address is where a signal handler returns to: the C
// library's restorer, `mov $15, %rax; syscall` on x86-64, known by its bytes
// as the unwinder itself knows it. The bytes are read only inside a loaded
// module and on one page, so that an address from a dump cannot fault.
inline bool is_signal_return(const void* address) noexcept
{
#if defined(__x86_64__) && defined(__linux__)
    static unsigned char const restorer[] = {0x48, 0xc7, 0xc0, 0x0f, 0x00, 0x00, 0x00, 0x0f, 0x05};
    std::uintptr_t const at = reinterpret_cast<std::uintptr_t>(address);
    if (at / 4096 != (at + sizeof restorer - 1) / 4096)
        return false;
    Dl_info info;
    if (address == nullptr || !::dladdr(address, &info))
        return false;
    return std::memcmp(address, restorer, sizeof restorer) == 0;
#else
    (void)address;
    return false;
#endif
}

}  // namespace detail
}  // namespace stacktrace
}  // namespace kelvo
