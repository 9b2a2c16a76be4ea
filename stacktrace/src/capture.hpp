// Definitions of the capture and raw dump that every capturing deliverable
// compiles in; include it from exactly one source of a deliverable. Async-
// signal-safe: no allocation, no lock, only the unwinder and open/write/close.
#pragma once

#include <kelvo/stacktrace/detail/capture.hpp>

#include <cerrno>
#include <cstddef>
#include <limits>

#include <fcntl.h>
#include <unistd.h>
#include <unwind.h>

namespace kelvo {
namespace stacktrace {
namespace detail {

// Handed to the unwinder; lives on the capturing thread's stack for one walk.
struct unwind_state {
    std::size_t frames_to_skip;
    const void** current;
    const void** end;
};

inline _Unwind_Reason_Code unwind_callback(_Unwind_Context* context, void* arg) noexcept
{
    unwind_state& state = *static_cast<unwind_state*>(arg);
    if (state.frames_to_skip) {
        --state.frames_to_skip;
        return _Unwind_GetIP(context) ? _URC_NO_REASON : _URC_END_OF_STACK;
    }
    const void* const ip = reinterpret_cast<const void*>(_Unwind_GetIP(context));
    *state.current++ = ip;
    return ip == nullptr || state.current == state.end ? _URC_END_OF_STACK : _URC_NO_REASON;
}

// A skip of SIZE_MAX means "more than any stack holds"; adding a frame must
// not wrap it round to 0.
inline std::size_t plus_one_frame(std::size_t skip) noexcept
{
    return skip == std::numeric_limits<std::size_t>::max() ? skip : skip + 1;
}

KELVO_STACKTRACE_NOINLINE std::size_t this_thread_frames::collect(const void** out, std::size_t capacity,
                                                                  std::size_t skip) noexcept
{
    if (capacity == 0)
        return 0;
    // The unwinder reports this function first: one more frame to skip.
    unwind_state state = {plus_one_frame(skip), out, out + capacity};
    // A failed walk still leaves what it stored before the failure.
    _Unwind_Backtrace(&unwind_callback, &state);
    std::size_t const n = static_cast<std::size_t>(state.current - out);
    if (n == 0)
        return 0;
    return out[n - 1] ? n : n - 1;
}

KELVO_STACKTRACE_NOINLINE std::size_t this_thread_frames::safe_dump_to_impl(void* area, std::size_t size,
                                                                            std::size_t skip) noexcept
{
    if (size < sizeof(const void*))
        return 0;
    const void** const frames = static_cast<const void**>(area);
    // One slot stays free for the terminator; one more frame to skip: ours.
    std::size_t const n = collect(frames, size / sizeof(const void*) - 1, plus_one_frame(skip));
    frames[n] = nullptr;
    return n;
}

std::size_t dump(int fd, const void* const* frames, std::size_t count) noexcept
{
    // One write in the normal case. A short write (a full disk, a
    // non-blocking pipe) is continued, and only whole addresses that reached
    // the descriptor are counted: reporting all of them would hide lost data.
    const char* const bytes = reinterpret_cast<const char*>(frames);
    std::size_t const total = count * sizeof(const void*);
    std::size_t written = 0;
    for (;;) {
        ssize_t const r = ::write(fd, bytes + written, total - written);
        if (r == -1 && errno == EINTR)
            continue;
        if (r == -1)
            return written / sizeof(const void*);
        written += static_cast<std::size_t>(r);
        if (written == total || r == 0)  // done, or no progress to wait for
            return written / sizeof(const void*);
    }
}

std::size_t dump(const char* path, const void* const* frames, std::size_t count) noexcept
{
    int const fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd == -1)
        return 0;
    std::size_t const dumped = dump(fd, frames, count);
    // The caller may want the errno of a failed write, not that of close.
    int const saved_errno = errno;
    ::close(fd);
    errno = saved_errno;
    return dumped;
}

}  // namespace detail
}  // namespace stacktrace
}  // namespace kelvo
