// The description of an allocated coroutine stack, as a stack allocator
// hands it out and takes it back. Two words, copied but never read by the context.
#pragma once

#include <kelvo/coroutine/config.hpp>

#include <cstddef>

namespace kelvo {
namespace coroutines {

// A stack for a coroutine: its size and its highest address.
struct stack_context {
    std::size_t size = 0;  // usable bytes below sp
    void* sp = nullptr;    // highest address of the stack; it grows down from here
};

}  // namespace coroutines
}  // namespace kelvo
