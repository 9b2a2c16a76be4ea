// A Dwfl session over the running process: its module list is built from the
// dynamic linker's on first use, grows when modules were loaded since and
// loses the modules that were unloaded, keeping what was read of the others;
// one lock serialises every use, since libdw's are not safe from several
// threads on one session. Reads files only, never forks.
#pragma once

#include "dwarf_lookup.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace kelvo {
namespace stacktrace {
KELVO_STRING_ABI_BEGIN
namespace detail {

class process_session {
public:
    process_session() = default;
    process_session(const process_session&) = delete;
    process_session& operator=(const process_session&) = delete;
    ~process_session();

    // As describe_address; false also when the session cannot be set up.
    bool describe(const void* address, source_info& out);

private:
    bool refresh();
    void report_loaded_modules(bool again);

    // A module as the dynamic linker lists it: its file and load bias.
    using module_key = std::pair<std::string, std::uintptr_t>;
    // A module of the session: the range that libdwfl gave it, by which it
    // can be reported again without its file being opened again.
    struct reported_module {
        bool in_session;  // false when libdwfl could not read its file
        Dwarf_Addr low;
        Dwarf_Addr high;
    };

    std::mutex lock;
    Dwfl* session = nullptr;
    function_index functions;
    std::map<module_key, reported_module> reported;
    std::string program;  // the program's file, read once: every refresh needs it
    // dl_iterate_phdr's counts of loads and unloads when the list was built.
    unsigned long long loads = 0;
    unsigned long long unloads = 0;
};

}  // namespace detail
KELVO_STRING_ABI_END
}  // namespace stacktrace
}  // namespace kelvo
