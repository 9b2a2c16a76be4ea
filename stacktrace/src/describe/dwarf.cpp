// kelvo_stacktrace_dwarf: frames described with function, source file and line
// read in process through libdw from the modules' debugging information; the
// name from the symbol table, else the dynamic linker's. Capture and raw dump
// as every back end has them. Descriptions take a lock: not for signal
// handlers.
#include "dwarf_process.hpp"
#include "formatter.hpp"

#include <kelvo/stacktrace/inline_chain.hpp>

KELVO_STRING_NAMESPACE_BEGIN(kelvo::stacktrace)
namespace {

using detail::source_info;

source_info describe(void const* address)
{
    source_info info;
    detail::describe_in_process(
        address,
        [](void* context, detail::source_text const& text, detail::source_text const* callers,
           std::size_t caller_count) {
            source_info& out = *static_cast<source_info*>(context);
            out.function = text.function;
            out.file = text.file;
            out.line = text.line;
            for (std::size_t i = 0; i < caller_count; ++i)
                out.callers.push_back({callers[i].function, callers[i].file, callers[i].line});
        },
        &info);
    return info;
}

// The formatter's steps: the function's name, else the dynamic linker's; its
// location; the calls it was inlined through. All come from one lookup of the
// address.
class to_string_using_dwarf {
public:
    static constexpr bool names_from_dladdr = false;  // the symbol table names what dladdr cannot
    static constexpr bool lists_inlined_calls = true;

    std::string name(void const* address)
    {
        source_info const& info = described(address);
        return info.function.empty() ? detail::dladdr_symbol_name(address) : info.function;
    }

    std::string source_location(void const* address)
    {
        source_info const& info = described(address);
        std::string location;
        if (!info.file.empty())
            detail::append_file_and_line(location, info.file, info.line);
        return location;
    }

    void append_inlined_calls(std::string& out, void const* address)
    {
        for (detail::function_location const& caller : described(address).callers)
            detail::append_inlined_call(out, caller.function, caller.file, caller.line);
    }

private:
    source_info const& described(void const* address)
    {
        if (!has_last || address != last_address) {
            last = describe(address);
            last_address = address;
            has_last = true;
        }
        return last;
    }

    source_info last;
    void const* last_address = nullptr;
    bool has_last = false;
};

}  // namespace

std::string frame::name() const
{
    return to_string_using_dwarf().name(addr);
}

std::string frame::source_file() const
{
    return describe(addr).file;
}

std::size_t frame::source_line() const
{
    return describe(addr).line;
}

std::vector<inline_frame> inline_chain(frame const& f)
{
    std::vector<inline_frame> chain;
    source_info const info = describe(f.address());
    if (info.function.empty() && info.file.empty())
        return chain;
    chain.reserve(1 + info.callers.size());
    chain.push_back({info.function, info.file, info.line});
    for (detail::function_location const& caller : info.callers)
        chain.push_back({caller.function, caller.file, caller.line});
    return chain;
}

std::string to_string(frame const& f)
{
    return detail::to_string_one<to_string_using_dwarf>(f);
}

KELVO_STRING_NAMESPACE_END

// Declared inside detail's own interface namespace, so defined from here.
namespace kelvo {
namespace stacktrace {

std::string detail::to_string(frame const* frames, std::size_t count)
{
    return to_string_listing<to_string_using_dwarf>(frames, count);
}

}  // namespace stacktrace
}  // namespace kelvo
