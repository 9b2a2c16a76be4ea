// The raw dump that every describing deliverable compiles in.
// Async-signal-safe: nothing but open, write and close.
#include <kelvo/stacktrace/detail/capture.hpp>

#include <cerrno>
#include <cstddef>

#include <fcntl.h>
#include <unistd.h>

namespace kelvo {
namespace stacktrace {
namespace detail {

std::size_t dump(int fd, void const* const* frames, std::size_t count) noexcept
{
    // One write in the normal case. A short write (a full disk, a
    // non-blocking pipe) is continued, and only whole addresses that reached
    // the descriptor are counted: reporting all of them would hide lost data.
    char const* const bytes = reinterpret_cast<char const*>(frames);
    std::size_t const total = count * sizeof(void const*);
    std::size_t written = 0;
    for (;;) {
        ssize_t const r = ::write(fd, bytes + written, total - written);
        if (r == -1 && errno == EINTR)
            continue;
        if (r == -1)
            return written / sizeof(void const*);
        written += static_cast<std::size_t>(r);
        if (written == total || r == 0)  // done, or no progress to wait for
            return written / sizeof(void const*);
    }
}

std::size_t dump(char const* path, void const* const* frames, std::size_t count) noexcept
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
