// Tells valgrind where a coroutine stack lies, so that memcheck does not take
// each switch for a wild jump of the stack pointer. Built in whenever the
// application is compiled with valgrind's header; the requests cost a few
// instructions and do nothing outside valgrind.
#pragma once

#include <cstddef>

#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define KELVO_COROUTINE_VALGRIND 1
#endif
#endif

namespace kelvo {
namespace coroutines {
namespace detail {

// The stack [bottom, bottom + size); returns the id to deregister it with.
inline unsigned register_stack(void const* bottom, std::size_t size) noexcept
{
#if defined(KELVO_COROUTINE_VALGRIND)
    char const* const low = static_cast<char const*>(bottom);
    return VALGRIND_STACK_REGISTER(low, low + size - 1);  // both ends inclusive
#else
    (void)bottom, (void)size;
    return 0;
#endif
}

inline void deregister_stack(unsigned id) noexcept
{
#if defined(KELVO_COROUTINE_VALGRIND)
    VALGRIND_STACK_DEREGISTER(id);
#else
    (void)id;
#endif
}

}  // namespace detail
}  // namespace coroutines
}  // namespace kelvo
