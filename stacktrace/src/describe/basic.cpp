// kelvo_stacktrace_basic: frames described by the dynamic linker's symbol
// names and module paths; capture and raw dump as every back end has them.
#include "formatter.hpp"

KELVO_STRING_NAMESPACE_BEGIN(kelvo::stacktrace)
std::string frame::name() const
{
    return detail::dladdr_symbol_name(addr);
}

// No source information in this back end; the address is not even looked at.
std::string frame::source_file() const
{
    return std::string();
}

std::size_t frame::source_line() const
{
    return 0;
}

std::string to_string(frame const& f)
{
    return detail::to_string_one<detail::to_string_using_nothing>(f);
}

KELVO_STRING_NAMESPACE_END

// Declared inside detail's own interface namespace, so defined from here.
namespace kelvo {
namespace stacktrace {

std::string detail::to_string(frame const* frames, std::size_t count)
{
    return detail::to_string_listing<detail::to_string_using_nothing>(frames, count);
}

}  // namespace stacktrace
}  // namespace kelvo
