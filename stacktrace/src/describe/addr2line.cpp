// kelvo_stacktrace_addr2line: frames described with source file and line from
// /usr/bin/addr2line, one child process per question; capture and raw dump as
// every back end has them. Slow by design: no state is kept between calls.
#include "addr2line.hpp"
#include "formatter.hpp"

KELVO_STRING_NAMESPACE_BEGIN(kelvo::stacktrace)
std::string frame::name() const
{
    if (addr == nullptr)
        return std::string();
    std::string name = detail::dladdr_symbol_name(addr);
    if (!name.empty())
        return name;
    return detail::addr2line_with_retry("-fe", addr, detail::function_from_output);
}

// The empty frame has no location: no tool is started for it.
std::string frame::source_file() const
{
    if (addr == nullptr)
        return std::string();
    return detail::addr2line_with_retry("-e", addr, detail::file_from_output);
}

std::size_t frame::source_line() const
{
    if (addr == nullptr)
        return 0;
    return detail::addr2line_with_retry("-e", addr, detail::line_from_output);
}

std::string to_string(frame const& f)
{
    return detail::to_string_one<detail::to_string_using_addr2line>(f);
}

KELVO_STRING_NAMESPACE_END

// Declared inside detail's own interface namespace, so defined from here.
namespace kelvo {
namespace stacktrace {

std::string detail::to_string(frame const* frames, std::size_t count)
{
    return detail::to_string_listing<detail::to_string_using_addr2line>(frames, count);
}

}  // namespace stacktrace
}  // namespace kelvo
