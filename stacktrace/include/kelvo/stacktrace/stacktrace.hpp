// The trace an application works with: captures the calling thread's frames or
// loads a raw dump, and describes them with whichever back end is linked.
#pragma once

#include <kelvo/stacktrace/detail/capture.hpp>
#include <kelvo/stacktrace/detail/from_exception.hpp>
#include <kelvo/stacktrace/detail/listing.hpp>
#include <kelvo/stacktrace/detail/signal_return.hpp>
#include <kelvo/stacktrace/frame.hpp>
#include <kelvo/system/error_code.hpp>
#include <kelvo/system/system_error.hpp>
#include <kelvo/throw_exception.hpp>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

KELVO_STRING_NAMESPACE_BEGIN(kelvo::stacktrace)

// A captured stack, innermost frame first: a sequence of frames, each at the
// call it stands for.
class stacktrace {
public:
    // @{
    // A container of frames.
    using value_type = frame;
    using const_iterator = std::vector<frame>::const_iterator;
    using size_type = std::size_t;
    // @}

    // Captures the calling thread's stack: the first frame lies in the
    // function that constructs the trace, after `skip` frames are left out.
    // At most `max_depth` frames are kept; the capture buffer grows until the
    // stack fits.
    KELVO_STACKTRACE_NOINLINE explicit stacktrace(std::size_t skip = 0,
                                                  std::size_t max_depth = std::numeric_limits<std::size_t>::max())
    {
        // One more frame to skip: this constructor's own.
        std::size_t const skip_here = skip == std::numeric_limits<std::size_t>::max() ? skip : skip + 1;
        // Most stacks fit the first buffer, on the stack: no allocation but
        // the trace's own.
        void const* on_stack[64];
        std::size_t capacity = max_depth < 64 ? max_depth : 64;
        std::vector<void const*> buffer;
        void const** out = on_stack;
        for (;;) {
            std::size_t const n = detail::this_thread_frames::collect(out, capacity, skip_here);
            if (n < capacity || capacity == max_depth) {
                append_call_sites(out, n, just_captured);
                return;
            }
            capacity = capacity > max_depth / 2 ? max_depth : capacity * 2;
            buffer.resize(capacity);
            out = buffer.data();
        }
    }

    // A trace of addresses captured elsewhere, such as a crash handler's
    // dump: return addresses, described at their calls like the others, so
    // each frame holds its address minus one.
    static stacktrace from_addresses(void const* const* addresses, std::size_t count)
    {
        stacktrace st(empty_tag{});
        st.append_call_sites(addresses, count);
        return st;
    }

    // Where the exception being handled was thrown, innermost frame first
    // (the throwing function). Needs kelvo_stacktrace_from_exception linked
    // ahead of the C++ runtime; empty outside a handler, with capture at
    // throw switched off in this thread, or when the exception carries none.
    static stacktrace from_current_exception()
    {
        stacktrace st(empty_tag{});
        void const* const* const trace = static_cast<void const* const*>(impl::current_exception_stacktrace());
        if (trace != nullptr) {
            std::size_t n = 0;
            while (trace[n] != nullptr)
                ++n;
            st.append_call_sites(trace, n);
        }
        return st;
    }

    // Frames that from_dump keeps at most unless told otherwise: more than
    // any real stack holds, few enough to bound the memory a stray file costs.
    static constexpr std::size_t default_dump_frame_limit = std::size_t(1) << 16;

    // Loads a file written by detail::dump, as from_addresses takes them: the
    // frames are the calls, one byte before each return address. A file that
    // cannot be read gives an empty trace; bytes after the last whole address
    // are ignored.
    static stacktrace from_dump(char const* path, std::size_t max_frames = default_dump_frame_limit)
    {
        system::error_code ignored;
        return from_dump(path, ignored, max_frames);
    }

    // As above, and stores why the file could not be read: the errno of open
    // or read, EINVAL for anything but a regular file (a FIFO or a device
    // could block or never end), EFBIG when the file holds more than
    // `max_frames` addresses, of which the first `max_frames` are kept.
    // Throws system_error instead when handed kelvo::throwing_code().
    static stacktrace from_dump(char const* path, system::error_code& ec,
                                std::size_t max_frames = default_dump_frame_limit)
    {
        std::vector<void const*> addresses;
        int const error = read_dump(path, max_frames, addresses);
        if (error == 0) {
            if (!system::detail::is_throwing_code(ec))
                ec.clear();
        } else if (system::detail::is_throwing_code(ec)) {
            kelvo::throw_exception(system::system_error(error, system::system_category(),
                                                        std::string("kelvo::stacktrace::from_dump: ") + path));
        } else {
            ec.assign(error, system::system_category());
        }
        return from_addresses(addresses.data(), addresses.size());
    }

    // @{
    // The frames, as of a const std::vector<frame>.
    const_iterator begin() const noexcept { return frames.begin(); }
    const_iterator end() const noexcept { return frames.end(); }
    std::size_t size() const noexcept { return frames.size(); }
    bool empty() const noexcept { return frames.empty(); }
    frame const& operator[](std::size_t i) const noexcept { return frames[i]; }
    std::vector<frame> const& as_vector() const noexcept { return frames; }
    // @}

    // @{
    // Traces compare by their frames' addresses.
    friend bool operator==(stacktrace const& a, stacktrace const& b) { return a.frames == b.frames; }
    friend bool operator!=(stacktrace const& a, stacktrace const& b) { return a.frames != b.frames; }
    // @}

private:
    // \cond private (Doxygen would announce private types it does not list)
    struct empty_tag {};
    // \endcond
    explicit stacktrace(empty_tag) noexcept {}

    // Returns 0 or the errno value that explains a failure.
    static int read_dump(char const* path, std::size_t max_frames, std::vector<void const*>& addresses)
    {
        // Non-blocking, so that opening a FIFO returns at once and is refused.
        int const fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            return errno;
        int error = 0;
        struct stat status;
        if (::fstat(fd, &status) != 0)
            error = errno;
        else if (!S_ISREG(status.st_mode))
            error = EINVAL;
        unsigned char bytes[64 * sizeof(void const*)];
        std::size_t used = 0;
        while (error == 0) {
            ssize_t const r = ::read(fd, bytes + used, sizeof bytes - used);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0) {
                error = errno;
                addresses.clear();
                break;
            }
            if (r == 0)
                break;
            used += static_cast<std::size_t>(r);
            std::size_t const whole = used / sizeof(void const*);
            for (std::size_t i = 0; i < whole; ++i) {
                if (addresses.size() == max_frames) {
                    error = EFBIG;
                    break;
                }
                void const* address;
                std::memcpy(&address, bytes + i * sizeof address, sizeof address);
                addresses.push_back(address);
            }
            std::memmove(bytes, bytes + whole * sizeof(void const*), used % sizeof(void const*));
            used %= sizeof(void const*);
        }
        ::close(fd);
        return error;
    }

    // A captured address is where the call returns to, often on a later line
    // or outside an inlined callee; the byte before it is in the call. The
    // frame that a signal interrupted is the exception: its address is the
    // interrupted instruction itself, and it follows the signal trampoline.
    // The step back is integer arithmetic, since an address from a file
    // points into no object; 0 and 1 stay as they are, so that no frame
    // given an address becomes the empty one. Addresses the unwinder has just
    // reported in this thread can have their code read without asking the
    // dynamic linker first, once per frame.
    enum origin { just_captured, from_elsewhere };
    void append_call_sites(void const* const* addresses, std::size_t count, origin from = from_elsewhere)
    {
        // Sized first, then written through a pointer: a store to a frame
        // could alias the vector's own pointers, which emplace_back would
        // reload for every frame.
        std::size_t const first = frames.size();
        frames.resize(first + count);
        frame* const out = frames.data() + first;
        for (std::size_t i = 0; i < count; ++i) {
            std::uintptr_t const address = reinterpret_cast<std::uintptr_t>(addresses[i]);
            bool const interrupted =
                i > 0 && (from == just_captured ? detail::is_signal_return_unchecked(addresses[i - 1])
                                                : detail::is_signal_return(addresses[i - 1]));
            std::uintptr_t const call_site = address <= 1 || interrupted ? address : address - 1;
            out[i] = frame(reinterpret_cast<void const*>(call_site));
        }
    }

    std::vector<frame> frames;
};

// The numbered listing of every frame; empty for an empty trace.
inline std::string to_string(stacktrace const& st)
{
    return detail::to_string(st.as_vector().data(), st.size());
}

// Writes to_string(st), the numbered listing.
inline std::ostream& operator<<(std::ostream& os, stacktrace const& st)
{
    return os << to_string(st);
}

KELVO_STRING_NAMESPACE_END
