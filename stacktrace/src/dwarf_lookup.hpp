// What the debugging information of a Dwfl session (the running process or
// files read offline) says about one code address. Shared by the in-process
// back end and by readers of crash reports; not thread-safe on one session.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>

#include <kelvo/stacktrace/detail/config.hpp>

namespace kelvo {
namespace stacktrace {
KELVO_STRING_ABI_BEGIN
namespace detail {

struct source_info {
    std::string function;
    std::string file;
    std::size_t line = 0;
};

// The functions of each compilation unit and the function symbols of each
// module looked at so far, by address range, so that a lookup need not walk
// a unit's whole tree of entries or a module's whole symbol table each time.
// Belongs to one session: clear it whenever the session's modules change.
class function_index {
public:
    struct function_range {
        Dwarf_Addr low;
        Dwarf_Addr high;  // one past the end
        Dwarf_Off function;
    };
    struct symbol_range {
        Dwarf_Addr low;
        Dwarf_Addr high;  // one past the end
        int binding;      // global above weak above local
        const char* name;
    };

    // The unit's defined functions, sorted by start; built on first use.
    const std::vector<function_range>& functions_of(Dwarf_Die* unit);
    // The module's function symbols, sorted by start; built on first use.
    const std::vector<symbol_range>& symbols_of(Dwfl_Module* module);
    void clear()
    {
        units.clear();
        modules.clear();
    }
    // Drops what was read of one module (dwarf null when its debugging
    // information was never read), before the session lets the module go.
    void forget(Dwfl_Module* module, Dwarf* dwarf)
    {
        modules.erase(module);
        for (auto unit = units.lower_bound({dwarf, 0}); unit != units.end() && unit->first.first == dwarf;)
            unit = units.erase(unit);
    }

private:
    std::map<std::pair<Dwarf*, Dwarf_Off>, std::vector<function_range>> units;
    std::map<Dwfl_Module*, std::vector<symbol_range>> modules;
};

// Describes one address of a Dwfl session (live process or offline files):
// innermost inlined function and its line first, symbol-table name as
// fallback, only `_Z` names demangled. False when no module holds the address.
bool describe_address(Dwfl* session, Dwarf_Addr address, source_info& out);

// The same, with an index kept from call to call for the same session.
bool describe_address(Dwfl* session, Dwarf_Addr address, source_info& out, function_index& index);

// The find_debuginfo callback of every session: a separate file of debugging
// information on local disk only, found by build id under the debug
// directories, else by the module's debug link beside it, in its .debug
// directory or under /usr/lib/debug, taken only when its build id is the
// module's. libdw's standard search would also ask the debuginfod servers of
// DEBUGINFOD_URLS: a network request, with its time-outs, from a stack trace.
int find_local_debuginfo(Dwfl_Module* module, void** user_data, const char* module_name, Dwarf_Addr base,
                         const char* file_name, const char* debuglink, GElf_Word debuglink_crc,
                         char** debuginfo_file_name);

}  // namespace detail
KELVO_STRING_ABI_END
}  // namespace stacktrace
}  // namespace kelvo
