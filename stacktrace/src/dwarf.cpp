// kelvo_stacktrace_dwarf: frames described with function, source file and line
// read in process through libdw from the modules' debugging information; the
// name from the symbol table, else the dynamic linker's. Capture and raw dump
// as every back end has them. Descriptions take a lock: not for signal
// handlers.
#include "dwarf_process.hpp"
#include "formatter.hpp"

namespace kelvo {
namespace stacktrace {
KELVO_STRING_ABI_BEGIN
namespace detail {

namespace {

// Never destroyed: a thread may still describe a frame while the program's
// statics are torn down.
source_info describe(const void* address)
{
    static process_session& session = *new process_session;
    source_info info;
    if (address != nullptr)
        session.describe(address, info);
    return info;
}

// The formatter's source-location step: "file:line", or "file:?" where the
// line table knows the file only.
struct to_string_using_dwarf {
    static constexpr bool names_from_dladdr = false;  // the symbol table names what dladdr cannot
    std::string source_location(const void* address)
    {
        source_info const info = describe(address);
        std::string location;
        if (info.file.empty())
            return location;
        location = info.file;
        location += ':';
        if (info.line == 0)
            location += '?';
        else
            append_decimal(location, info.line);
        return location;
    }
};

}  // namespace

std::string to_string(const frame* frames, std::size_t count)
{
    return to_string_listing<to_string_using_dwarf>(frames, count);
}

}  // namespace detail

std::string frame::name() const
{
    std::string name = detail::describe(addr).function;
    return name.empty() ? detail::dladdr_symbol_name(addr) : name;
}

std::string frame::source_file() const
{
    return detail::describe(addr).file;
}

std::size_t frame::source_line() const
{
    return detail::describe(addr).line;
}

std::string to_string(const frame& f)
{
    return detail::to_string_one<detail::to_string_using_dwarf>(f);
}

KELVO_STRING_ABI_END
}  // namespace stacktrace
}  // namespace kelvo
