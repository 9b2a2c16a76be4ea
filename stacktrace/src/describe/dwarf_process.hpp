// A Dwfl session over the running process: its module list is built from the
// dynamic linker's on first use, grows when modules were loaded since and
// loses the modules that were unloaded, keeping what was read of the others
// and what was said of their addresses; one lock serialises every use, since
// libdw's are not safe from several threads on one session. Reads files only,
// never forks; asks debuginfod servers only when opted in.
#pragma once

#include "dwarf_lookup.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

KELVO_STRING_NAMESPACE_BEGIN(kelvo::stacktrace::detail)

class process_session {
public:
    process_session() = default;
    process_session(process_session const&) = delete;
    process_session& operator=(process_session const&) = delete;
    ~process_session();

    // As describe_address; false also when the session cannot be set up.
    bool describe(void const* address, source_info& out);

private:
    // A module as the dynamic linker lists it: its file and load bias.
    using module_key = std::pair<std::string, std::uintptr_t>;
    // The same, without a copy of the file's name, to look a module up by.
    using module_view = std::pair<std::string_view, std::uintptr_t>;
    // By bias first: loaded modules seldom share one, and a number compares
    // faster than a path.
    struct module_order {
        using is_transparent = void;
        static module_view view(module_key const& key) { return {key.first, key.second}; }
        static module_view view(module_view const& key) { return key; }
        template <class A, class B>
        bool operator()(A const& a, B const& b) const
        {
            module_view const x = view(a), y = view(b);
            return x.second != y.second ? x.second < y.second : x.first < y.first;
        }
    };
    // A module of the session: the range that libdwfl gave it, by which it
    // can be reported again without its file being opened again.
    struct reported_module {
        bool in_session;  // false when libdwfl could not read its file
        Dwarf_Addr low;
        Dwarf_Addr high;
    };
    using module_map = std::map<module_key, reported_module, module_order>;

    bool refresh();
    void report_modules(bool after_unloads);
    void drop_unloaded_modules();
    void forget_descriptions_of(module_map const& gone);

    std::mutex lock;
    Dwfl* session = nullptr;
    function_index functions;
    // What was said of each address, for as long as its module stays loaded:
    // a program that lists the same frames again and again, such as the throw
    // sites of its exceptions, looks each up once. Emptied when full.
    std::unordered_map<void const*, source_info> described;
    static constexpr std::size_t described_limit = 4096;
    // The modules' user data; opted in to debuginfod by
    // KELVO_STACKTRACE_DEBUGINFOD=1 in the environment when the module list
    // was last read.
    debug_search search;
    module_map reported;
    std::string program;  // the program's file, read once: every refresh needs it
    // dl_iterate_phdr's counts of loads and unloads when the list was last read.
    unsigned long long loads = 0;
    unsigned long long unloads = 0;
    // Modules unloaded since libdwfl's list was last reported, which still
    // holds them until a lookup needs it.
    bool unloads_pending = false;
};

KELVO_STRING_NAMESPACE_END

namespace kelvo {
namespace stacktrace {
namespace detail {

// What the process's session says about an address, valid while the receiver
// runs; an unknown text is empty, an unknown line 0.
struct source_text {
    char const* function;
    char const* file;
    std::size_t line;
};

// Describes `address` (nothing for null) through the one session of the
// process, which both string interfaces share, and hands the result to
// receive(context, text, callers, caller_count): the innermost function, then
// the calls it was inlined through, innermost first.
void describe_in_process(void const* address,
                         void (*receive)(void* context, source_text const& text, source_text const* callers,
                                         std::size_t caller_count),
                         void* context);

}  // namespace detail
}  // namespace stacktrace
}  // namespace kelvo
