// kelvo_stacktrace_basic: frames described by the dynamic linker's symbol
// names and module paths; capture and raw dump as every back end has them.
#include "formatter.hpp"

namespace kelvo {
namespace stacktrace {
KELVO_STRING_ABI_BEGIN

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

std::string to_string(const frame& f)
{
    return detail::to_string_one<detail::to_string_using_nothing>(f);
}

namespace detail {

std::string to_string(const frame* frames, std::size_t count)
{
    return to_string_listing<to_string_using_nothing>(frames, count);
}

}  // namespace detail
KELVO_STRING_ABI_END
}  // namespace stacktrace
}  // namespace kelvo
