#include "dwarf_lookup.hpp"

#include "formatter.hpp"

#include <algorithm>
#include <cstring>

#include <dwarf.h>
#include <elfutils/libdw.h>

namespace kelvo {
namespace stacktrace {
namespace detail {

namespace {

// A function's linkage name, looked up through the abstract origin of an
// inlined copy and the declaration of an out-of-line definition; null where
// the compiler recorded none, as for functions of internal linkage.
const char* linkage_name(Dwarf_Die* function)
{
    for (int const linkage : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
        Dwarf_Attribute attribute;
        if (dwarf_attr_integrate(function, linkage, &attribute) != nullptr) {
            if (const char* const name = dwarf_formstring(&attribute))
                return name;
        }
    }
    return nullptr;
}

struct function_names {
    const char* linkage = nullptr;
    const char* plain = nullptr;
};

bool has_code(int tag)
{
    return tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine || tag == DW_TAG_lexical_block
           || tag == DW_TAG_try_block || tag == DW_TAG_catch_block;
}

// The innermost function, inlined or not, whose code holds the address: the
// unit's function that holds it, then down through the blocks and inlined
// copies within it.
function_names innermost_function(Dwfl_Module* module, Dwarf_Addr address, function_index& index)
{
    function_names names;
    Dwarf_Addr bias = 0;
    Dwarf_Die* const unit = dwfl_module_addrdie(module, address, &bias);
    Dwarf* const dwarf = unit != nullptr ? dwarf_cu_getdwarf(unit->cu) : nullptr;
    if (dwarf == nullptr)
        return names;
    Dwarf_Addr const pc = address - bias;

    // Of the ranges that hold the address, the narrowest: a nested function.
    const function_index::function_range* best = nullptr;
    for (auto const& r : index.functions_of(unit)) {
        if (r.low > pc)
            break;
        if (pc < r.high && (best == nullptr || r.high - r.low < best->high - best->low))
            best = &r;
    }
    Dwarf_Die scope;
    if (best == nullptr || dwarf_offdie(dwarf, best->function, &scope) == nullptr)
        return names;

    Dwarf_Die function = scope;
    for (bool deeper = true; deeper;) {
        deeper = false;
        Dwarf_Die child;
        for (int more = dwarf_child(&scope, &child); more == 0; more = dwarf_siblingof(&child, &child)) {
            int const tag = dwarf_tag(&child);
            if (has_code(tag) && dwarf_haspc(&child, pc) > 0) {
                if (tag != DW_TAG_lexical_block && tag != DW_TAG_try_block && tag != DW_TAG_catch_block)
                    function = child;
                scope = child;
                deeper = true;
                break;
            }
        }
    }
    names.linkage = linkage_name(&function);
    names.plain = dwarf_diename(&function);
    return names;
}

// The line table's file, under the unit's compilation directory when it is a
// relative path, as the line-number tool prints it.
std::string file_of(Dwfl_Line* row, const char* file)
{
    if (file[0] == '/')
        return file;
    Dwarf_Die* const unit = dwfl_linecu(row);
    Dwarf_Attribute attribute;
    const char* const directory =
        unit != nullptr && dwarf_attr(unit, DW_AT_comp_dir, &attribute) != nullptr ? dwarf_formstring(&attribute)
                                                                                  : nullptr;
    if (directory == nullptr || directory[0] == '\0')
        return file;
    std::string path = directory;
    if (path.back() != '/')
        path += '/';
    return path + file;
}

}  // namespace

const std::vector<function_index::function_range>& function_index::functions_of(Dwarf_Die* unit)
{
    auto const key = std::make_pair(dwarf_cu_getdwarf(unit->cu), dwarf_dieoffset(unit));
    auto const known = units.find(key);
    if (known != units.end())
        return known->second;
    std::vector<function_range>& functions = units[key];
    auto collect = [](Dwarf_Die* function, void* data) {
        auto& out = *static_cast<std::vector<function_range>*>(data);
        Dwarf_Addr base = 0, low = 0, high = 0;
        for (ptrdiff_t at = 0; (at = dwarf_ranges(function, at, &base, &low, &high)) > 0;)
            out.push_back({low, high, dwarf_dieoffset(function)});
        return int(DWARF_CB_OK);
    };
    dwarf_getfuncs(unit, collect, &functions, 0);
    std::sort(functions.begin(), functions.end(),
              [](const function_range& a, const function_range& b) { return a.low < b.low; });
    return functions;
}

bool describe_address(Dwfl* session, Dwarf_Addr address, source_info& out)
{
    function_index index;
    return describe_address(session, address, out, index);
}

bool describe_address(Dwfl* session, Dwarf_Addr address, source_info& out, function_index& index)
{
    out = source_info();
    Dwfl_Module* const module = dwfl_addrmodule(session, address);
    if (module == nullptr)
        return false;

    // A plain name lacks the scope and parameters that only a mangled one
    // has: a function of internal linkage is named by the symbol holding the
    // address, even where that is the caller of inlined code, as the
    // line-number tool does. The symbol table has names where the debugging
    // information has none.
    function_names const names = innermost_function(module, address, index);
    std::string symbol_name;
    GElf_Off offset = 0;
    GElf_Sym symbol;
    if (const char* const name = dwfl_module_addrinfo(module, address, &offset, &symbol, nullptr, nullptr, nullptr))
        symbol_name.assign(name, std::strcspn(name, "@"));  // without its version
    bool const symbol_mangled = symbol_name.compare(0, 2, "_Z") == 0;
    if (names.linkage != nullptr)
        out.function = demangle(names.linkage);
    else if (names.plain != nullptr && !symbol_mangled)
        out.function = names.plain;
    else
        out.function = demangle(symbol_name.c_str());

    // The line table row that holds the address: for inlined code that is the
    // inlined function's own line.
    if (Dwfl_Line* const row = dwfl_module_getsrc(module, address)) {
        int line = 0;
        if (const char* const file = dwfl_lineinfo(row, nullptr, &line, nullptr, nullptr, nullptr)) {
            out.file = file_of(row, file);
            out.line = line > 0 ? static_cast<std::size_t>(line) : 0;
        }
    }
    return true;
}

}  // namespace detail
}  // namespace stacktrace
}  // namespace kelvo
