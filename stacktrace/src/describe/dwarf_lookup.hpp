// What the debugging information of a Dwfl session (the running process or
// files read offline) says about one code address. Shared by the in-process
// back end and by readers of crash reports; not thread-safe on one session.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>

#include <kelvo/stacktrace/detail/config.hpp>

KELVO_STRING_NAMESPACE_BEGIN(kelvo::stacktrace::detail)

// A function and a place in its source.
struct function_location {
    std::string function;
    std::string file;
    std::size_t line = 0;
};

// The innermost function whose code holds an address and the address's line
// in it; then, where that code was inlined, each function it was inlined
// into with the line of the call, innermost first.
struct source_info : function_location {
    std::vector<function_location> callers;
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
        char const* name;
    };

    // The defined functions of a unit of the module, sorted by start; built
    // on first use.
    std::vector<function_range> const& functions_of(Dwfl_Module* module, Dwarf_Die* unit);
    // The module's function symbols, sorted by start; built on first use.
    std::vector<symbol_range> const& symbols_of(Dwfl_Module* module);
    void clear()
    {
        units.clear();
        modules.clear();
    }
    // Drops what was read of one module, before the session lets the module
    // go: its split units too, whose handles (.dwo, .dwp) are its own.
    void forget(Dwfl_Module* module)
    {
        modules.erase(module);
        for (auto unit = units.lower_bound({module, nullptr, 0});
             unit != units.end() && std::get<0>(unit->first) == module;)
            unit = units.erase(unit);
    }

private:
    std::map<std::tuple<Dwfl_Module*, Dwarf*, Dwarf_Off>, std::vector<function_range>> units;
    std::map<Dwfl_Module*, std::vector<symbol_range>> modules;
};

// Describes one address of a Dwfl session (live process or offline files):
// the innermost function, inlined or not, with its line, and the calls it was
// inlined through; symbol-table name as fallback, only `_Z` names demangled.
// No file and no line where no function's debugging information holds the
// address. False when no module holds the address.
bool describe_address(Dwfl* session, Dwarf_Addr address, source_info& out);

// The same, with an index kept from call to call for the same session.
bool describe_address(Dwfl* session, Dwarf_Addr address, source_info& out, function_index& index);

// Where a session looks for separate debugging information besides the
// standard places; a module's user data points to it (null: standard places
// only).
struct debug_search {
    // Directories of debugging information: the .build-id/xx/rest.debug
    // layout, and files named by a module's debug link or its name + ".debug".
    std::vector<std::string> directories;
    // Whether the debuginfod servers of DEBUGINFOD_URLS may be asked for what
    // no local file has.
    bool debuginfod = false;
};

// The find_debuginfo callback of every session: a separate file of debugging
// information on local disk, found by build id under the debug directories
// and those of the module's debug_search, else by the module's debug link
// beside it, in its .debug directory, under /usr/lib/debug or in the
// search's directories, taken only when its build id is the module's. Only a
// search that allows it goes on to debuginfod: libdw's standard search asks
// the servers of DEBUGINFOD_URLS, a network request with its time-outs, from
// a stack trace.
int find_local_debuginfo(Dwfl_Module* module, void** user_data, char const* module_name, Dwarf_Addr base,
                         char const* file_name, char const* debuglink, GElf_Word debuglink_crc,
                         char** debuginfo_file_name);

// The GNU build id of an ELF file, raw bytes; empty when it has none or
// cannot be read.
std::string build_id_of_file(char const* path);

// A build id in lower-case hexadecimal, as the .build-id trees name files.
std::string build_id_hex(std::string const& id);

KELVO_STRING_NAMESPACE_END
