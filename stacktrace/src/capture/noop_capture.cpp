// kelvo_stacktrace_noop's capture and raw dump: each returns at once without
// touching the stack, files or its arguments. Safe anywhere, including signal
// handlers.
#include <kelvo/stacktrace/detail/capture.hpp>

namespace kelvo {
namespace stacktrace {
namespace detail {

std::size_t this_thread_frames::collect(void const**, std::size_t, std::size_t) noexcept
{
    return 0;
}

std::size_t dump(int, void const* const*, std::size_t) noexcept
{
    return 0;
}

std::size_t dump(char const*, void const* const*, std::size_t) noexcept
{
    return 0;
}

}  // namespace detail
}  // namespace stacktrace
}  // namespace kelvo
