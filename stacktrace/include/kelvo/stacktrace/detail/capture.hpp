// Capture of the calling thread's return addresses and their raw dump.
// Async-signal-safe: usable inside a signal handler, nothing is allocated.
#pragma once

#include <kelvo/stacktrace/detail/config.hpp>

#include <cstddef>

namespace kelvo {
namespace stacktrace {
namespace detail {

class this_thread_frames {
public:
    // Stores up to `capacity` instruction pointers of the calling thread,
    // innermost first, after skipping `skip` frames; with skip 0 the first
    // address lies in the caller. Returns the number stored (0 on failure).
    KELVO_STACKTRACE_DECL static std::size_t collect(void const** out, std::size_t capacity, std::size_t skip) noexcept;

    // Fills `area` (8-byte aligned, `size` bytes) with at most size / 8 - 1
    // addresses and a null terminator; an area under 8 bytes is left alone.
    // Not exported: only a deliverable that compiles the capture in calls it.
    static std::size_t safe_dump_to_impl(void* area, std::size_t size, std::size_t skip) noexcept;
};

// Write the addresses as 8-byte words with no header: one write, so that a
// crash handler can call them. Return the number of addresses written, 0 on
// failure with errno as the failing call left it.
KELVO_STACKTRACE_DECL std::size_t dump(int fd, void const* const* frames, std::size_t count) noexcept;
KELVO_STACKTRACE_DECL std::size_t dump(char const* path, void const* const* frames, std::size_t count) noexcept;

}  // namespace detail
}  // namespace stacktrace
}  // namespace kelvo
