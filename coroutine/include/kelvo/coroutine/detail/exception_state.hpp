// The C++ runtime keeps one record per thread of the exceptions being handled
// and of those thrown and not yet caught. A coroutine stack needs a record of
// its own: a handler ending on one stack must not end one on the other.
#pragma once

#include <cxxabi.h>

namespace kelvo {
namespace coroutines {
namespace detail {

// The leading fields of the runtime's per-thread record, in the layout that
// the Itanium C++ ABI gives it on x86-64.
struct exception_state {
    void* caught = nullptr;     // the innermost exception being handled
    unsigned int uncaught = 0;  // thrown and not yet caught
};

// The running thread's record. Every call on one stack between two switches
// is on the same thread, so the caller may keep it across a switch and back.
inline exception_state& running_exception_state() noexcept
{
    return *reinterpret_cast<exception_state*>(abi::__cxa_get_globals());
}

// Installs saved as the running record and keeps the one it replaces in saved.
inline void swap_exception_state(exception_state& running, exception_state& saved) noexcept
{
    exception_state const left = {running.caught, running.uncaught};
    running.caught = saved.caught;
    running.uncaught = saved.uncaught;
    saved = left;
}

}  // namespace detail
}  // namespace coroutines
}  // namespace kelvo
