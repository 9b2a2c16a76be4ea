// Tells AddressSanitizer which stack is running across a context switch;
// without it, throwing on a coroutine stack unpoisons the wrong memory.
// ThreadSanitizer is told the same through its fibers, or it takes each
// switch for a stack of another thread. Every function here does nothing in
// a build without the sanitizer.
#pragma once

#include <kelvo/coroutine/config.hpp>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define KELVO_COROUTINE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVO_COROUTINE_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define KELVO_COROUTINE_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KELVO_COROUTINE_TSAN 1
#endif
#endif

#if defined(KELVO_COROUTINE_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#if defined(KELVO_COROUTINE_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace kelvo {
namespace coroutines {
namespace detail {

// The stack a switch leaves for, by its lowest address and size. A null
// fake_stack_save says the running stack is left for good.
inline void start_switch(void** fake_stack_save, void const* bottom, std::size_t size) noexcept
{
#if defined(KELVO_COROUTINE_ASAN)
    __sanitizer_start_switch_fiber(fake_stack_save, bottom, size);
#else
    (void)fake_stack_save, (void)bottom, (void)size;
#endif
}

// Right after a switch: reports the stack that was left, if asked.
inline void finish_switch(void* fake_stack_save, void const** bottom_old, std::size_t* size_old) noexcept
{
#if defined(KELVO_COROUTINE_ASAN)
    __sanitizer_finish_switch_fiber(fake_stack_save, bottom_old, size_old);
#else
    (void)fake_stack_save, (void)bottom_old, (void)size_old;
#endif
}

// A stack given back may still carry the poisoning of frames that never
// returned; clear it before the memory is reused for anything else.
inline void forget_stack(void const* bottom, std::size_t size) noexcept
{
#if defined(KELVO_COROUTINE_ASAN)
    __asan_unpoison_memory_region(bottom, size);
#else
    (void)bottom, (void)size;
#endif
}

// The thread sanitizer's view of one stack: the running one, or a new one
// for a coroutine; null without the sanitizer.
inline void* current_fiber() noexcept
{
#if defined(KELVO_COROUTINE_TSAN)
    return __tsan_get_current_fiber();
#else
    return nullptr;
#endif
}

inline void* create_fiber() noexcept
{
#if defined(KELVO_COROUTINE_TSAN)
    return __tsan_create_fiber(0);
#else
    return nullptr;
#endif
}

// Right before the jump to the stack of fiber.
inline void switch_to_fiber(void* fiber) noexcept
{
#if defined(KELVO_COROUTINE_TSAN)
    __tsan_switch_to_fiber(fiber, 0);
#else
    (void)fiber;
#endif
}

// For a fiber that is not running.
inline void destroy_fiber(void* fiber) noexcept
{
#if defined(KELVO_COROUTINE_TSAN)
    __tsan_destroy_fiber(fiber);
#else
    (void)fiber;
#endif
}

}  // namespace detail
}  // namespace coroutines
}  // namespace kelvo
