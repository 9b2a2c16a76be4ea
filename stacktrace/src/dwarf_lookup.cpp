#include "dwarf_lookup.hpp"

#include "formatter.hpp"

#include <cstdlib>

#include <dwarf.h>
#include <elfutils/libdw.h>

namespace kelvo {
namespace stacktrace {
namespace detail {

namespace {

// A function's name as the line-number tool gives it: the linkage name where
// the compiler recorded one (so C++ names carry scope and parameters), else
// the plain name; both looked up through the abstract origin of an inlined
// copy and the declaration of an out-of-line definition.
const char* function_name(Dwarf_Die* function)
{
    for (int const linkage : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
        Dwarf_Attribute attribute;
        if (dwarf_attr_integrate(function, linkage, &attribute) != nullptr) {
            if (const char* const name = dwarf_formstring(&attribute))
                return name;
        }
    }
    return dwarf_diename(function);
}

// The innermost function, inlined or not, whose code holds the address.
const char* innermost_function_name(Dwfl_Module* module, Dwarf_Addr address)
{
    Dwarf_Addr bias = 0;
    Dwarf_Die* const unit = dwfl_module_addrdie(module, address, &bias);
    if (unit == nullptr)
        return nullptr;
    Dwarf_Die* scopes = nullptr;
    int const count = dwarf_getscopes(unit, address - bias, &scopes);
    const char* name = nullptr;
    for (int i = 0; i < count && name == nullptr; ++i) {
        int const tag = dwarf_tag(&scopes[i]);
        if (tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine)
            name = function_name(&scopes[i]);
    }
    std::free(scopes);
    return name;
}

}  // namespace

bool describe_address(Dwfl* session, Dwarf_Addr address, source_info& out)
{
    out = source_info();
    Dwfl_Module* const module = dwfl_addrmodule(session, address);
    if (module == nullptr)
        return false;

    const char* name = innermost_function_name(module, address);
    if (name == nullptr) {
        GElf_Off offset = 0;
        GElf_Sym symbol;
        name = dwfl_module_addrinfo(module, address, &offset, &symbol, nullptr, nullptr, nullptr);
    }
    if (name != nullptr)
        out.function = demangle(name);

    // The line table row that holds the address: for inlined code that is the
    // inlined function's own line.
    if (Dwfl_Line* const row = dwfl_module_getsrc(module, address)) {
        int line = 0;
        if (const char* const file = dwfl_lineinfo(row, nullptr, &line, nullptr, nullptr, nullptr)) {
            out.file = file;
            out.line = line > 0 ? static_cast<std::size_t>(line) : 0;
        }
    }
    return true;
}

}  // namespace detail
}  // namespace stacktrace
}  // namespace kelvo
