// kelvo_stacktrace_noop: frames that describe nothing, each call returning at
// once without touching the linker or its arguments; the capture and dump are
// in noop_capture.cpp.
#include <kelvo/stacktrace/detail/listing.hpp>
#include <kelvo/stacktrace/frame.hpp>

KELVO_STRING_NAMESPACE_BEGIN(kelvo::stacktrace)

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

std::string to_string(frame const&)
{
    return std::string();
}

KELVO_STRING_NAMESPACE_END

// Declared inside detail's own interface namespace, so defined from here.
namespace kelvo {
namespace stacktrace {

// An empty copy-on-write string shares a static representation: no allocation.
std::string detail::to_string(frame const*, std::size_t)
{
    return std::string();
}

}  // namespace stacktrace
}  // namespace kelvo
