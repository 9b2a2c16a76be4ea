// kelvo_stacktrace_noop: the eight exports of every describing back end, each
// returning at once without touching the stack, files, the linker or its
// arguments. Safe anywhere, including signal handlers.
#include <kelvo/stacktrace/detail/capture.hpp>
#include <kelvo/stacktrace/frame.hpp>

namespace kelvo {
namespace stacktrace {
KELVO_STRING_ABI_BEGIN
namespace detail {

std::size_t this_thread_frames::collect(const void**, std::size_t, std::size_t) noexcept
{
    return 0;
}

std::size_t dump(int, const void* const*, std::size_t) noexcept
{
    return 0;
}

std::size_t dump(const char*, const void* const*, std::size_t) noexcept
{
    return 0;
}

// An empty copy-on-write string shares a static representation: no allocation.
std::string to_string(const frame*, std::size_t)
{
    return std::string();
}

}  // namespace detail

std::string frame::name() const
{
    return std::string();
}

std::string frame::source_file() const
{
    return std::string();
}

std::size_t frame::source_line() const
{
    return 0;
}

std::string to_string(const frame&)
{
    return std::string();
}

KELVO_STRING_ABI_END
}  // namespace stacktrace
}  // namespace kelvo
