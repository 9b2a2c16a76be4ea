// The trace an application works with: captures the calling thread's frames or
// loads a raw dump, and describes them with whichever back end is linked.
#pragma once

#include <kelvo/stacktrace/detail/capture.hpp>
#include <kelvo/stacktrace/detail/from_exception.hpp>
#include <kelvo/stacktrace/detail/signal_return.hpp>
#include <kelvo/stacktrace/frame.hpp>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace kelvo {
namespace stacktrace {
KELVO_STRING_ABI_BEGIN

class stacktrace {
public:
    using value_type = frame;
    using const_iterator = std::vector<frame>::const_iterator;
    using size_type = std::size_t;

    // Captures the calling thread's stack: the first frame lies in the
    // function that constructs the trace, after `skip` frames are left out.
    // At most `max_depth` frames are kept; the capture buffer grows until the
    // stack fits.
    KELVO_STACKTRACE_NOINLINE explicit stacktrace(std::size_t skip = 0,
                                                  std::size_t max_depth = std::numeric_limits<std::size_t>::max())
    {
        // One more frame to skip: this constructor's own.
        std::size_t const skip_here = skip == std::numeric_limits<std::size_t>::max() ? skip : skip + 1;
        std::size_t capacity = max_depth < 64 ? max_depth : 64;
        std::vector<const void*> buffer;
        for (;;) {
            buffer.resize(capacity);
            std::size_t const n = detail::this_thread_frames::collect(buffer.data(), capacity, skip_here);
            if (n < capacity || capacity == max_depth) {
                append_call_sites(buffer.data(), n);
                return;
            }
            capacity = capacity > max_depth / 2 ? max_depth : capacity * 2;
        }
    }

    // A trace of addresses captured elsewhere, such as a crash handler's
    // dump: return addresses, described at their calls like the others.
    static stacktrace from_addresses(const void* const* addresses, std::size_t count)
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
        const void* const* const trace = static_cast<const void* const*>(impl::current_exception_stacktrace());
        if (trace != nullptr) {
            std::size_t n = 0;
            while (trace[n] != nullptr)
                ++n;
            st.append_call_sites(trace, n);
        }
        return st;
    }

    // Loads a file written by detail::dump. A file that cannot be read gives
    // an empty trace; bytes after the last whole address are ignored.
    static stacktrace from_dump(const char* path)
    {
        std::vector<const void*> addresses;
        std::ifstream in(path, std::ios::binary);
        unsigned char bytes[sizeof(const void*)];
        while (in.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
            const void* address;
            std::memcpy(&address, bytes, sizeof address);
            addresses.push_back(address);
        }
        return from_addresses(addresses.data(), addresses.size());
    }

    const_iterator begin() const noexcept { return frames.begin(); }
    const_iterator end() const noexcept { return frames.end(); }
    std::size_t size() const noexcept { return frames.size(); }
    bool empty() const noexcept { return frames.empty(); }
    const frame& operator[](std::size_t i) const noexcept { return frames[i]; }
    const std::vector<frame>& as_vector() const noexcept { return frames; }

    friend bool operator==(const stacktrace& a, const stacktrace& b) { return a.frames == b.frames; }
    friend bool operator!=(const stacktrace& a, const stacktrace& b) { return a.frames != b.frames; }

private:
    struct empty_tag {};
    explicit stacktrace(empty_tag) noexcept {}

    // A captured address is where the call returns to, often on a later line
    // or outside an inlined callee; the byte before it is in the call. The
    // frame that a signal interrupted is the exception: its address is the
    // interrupted instruction itself, and it follows the signal trampoline.
    void append_call_sites(const void* const* addresses, std::size_t count)
    {
        frames.reserve(frames.size() + count);
        for (std::size_t i = 0; i < count; ++i) {
            const char* const address = static_cast<const char*>(addresses[i]);
            bool const interrupted = i > 0 && detail::is_signal_return(addresses[i - 1]);
            frames.emplace_back(address == nullptr || interrupted ? address : address - 1);
        }
    }

    std::vector<frame> frames;
};

// The numbered listing of every frame; empty for an empty trace.
inline std::string to_string(const stacktrace& st)
{
    return detail::to_string(st.as_vector().data(), st.size());
}

inline std::ostream& operator<<(std::ostream& os, const stacktrace& st)
{
    return os << to_string(st);
}

KELVO_STRING_ABI_END
}  // namespace stacktrace
}  // namespace kelvo
