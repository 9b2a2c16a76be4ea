// A Dwfl session over the running process: its module list is built from the
// dynamic linker's on first use, grows when modules were loaded since and is
// built anew when any was unloaded; one lock serialises every use, since libdw's are not safe
// from several threads on one session. Reads files only, never forks.
#pragma once

#include "dwarf_lookup.hpp"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <utility>

KELVO_STRING_NAMESPACE_BEGIN(kelvo::stacktrace::detail)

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

    std::mutex lock;
    Dwfl* session = nullptr;
    function_index functions;
    // The modules reported, by file and load bias.
    std::set<std::pair<std::string, std::uintptr_t>> reported;
    // dl_iterate_phdr's counts of loads and unloads when the list was built.
    unsigned long long loads = 0;
    unsigned long long unloads = 0;
};

KELVO_STRING_NAMESPACE_END

namespace kelvo {
namespace stacktrace {
namespace detail {

// What the process's session says about an address, valid while the receiver
// runs; an unknown text is empty, an unknown line 0.
struct source_text {
    const char* function;
    const char* file;
    std::size_t line;
};

// Describes `address` (nothing for null) through the one session of the
// process, which both string interfaces share, and hands the result to
// receive(context, text).
void describe_in_process(const void* address, void (*receive)(void* context, const source_text& text), void* context);

}  // namespace detail
}  // namespace stacktrace
}  // namespace kelvo
