// The capture that every capturing deliverable compiles in. Async-signal-safe:
// no allocation, no lock, nothing but the unwinder.
#include <kelvo/stacktrace/detail/capture.hpp>

#include <cstddef>
#include <limits>

#include <unwind.h>

namespace kelvo {
namespace stacktrace {
namespace detail {

// Handed to the unwinder; lives on the capturing thread's stack for one walk.
struct unwind_state {
    std::size_t frames_to_skip;
    void const** current;
    void const** end;
};

inline _Unwind_Reason_Code unwind_callback(_Unwind_Context* context, void* arg) noexcept
{
    unwind_state& state = *static_cast<unwind_state*>(arg);
    if (state.frames_to_skip) {
        --state.frames_to_skip;
        return _Unwind_GetIP(context) ? _URC_NO_REASON : _URC_END_OF_STACK;
    }
    void const* const ip = reinterpret_cast<void const*>(_Unwind_GetIP(context));
    *state.current++ = ip;
    return ip == nullptr || state.current == state.end ? _URC_END_OF_STACK : _URC_NO_REASON;
}

// A skip of SIZE_MAX means "more than any stack holds"; adding a frame must
// not wrap it round to 0.
inline std::size_t plus_one_frame(std::size_t skip) noexcept
{
    return skip == std::numeric_limits<std::size_t>::max() ? skip : skip + 1;
}

KELVO_STACKTRACE_NOINLINE std::size_t this_thread_frames::collect(void const** out, std::size_t capacity,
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
    if (size < sizeof(void const*))
        return 0;
    void const** const frames = static_cast<void const**>(area);
    // One slot stays free for the terminator; one more frame to skip: ours.
    std::size_t const n = collect(frames, size / sizeof(void const*) - 1, plus_one_frame(skip));
    frames[n] = nullptr;
    return n;
}

}  // namespace detail
}  // namespace stacktrace
}  // namespace kelvo
