#include "dwarf_process.hpp"

#include "modules.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <link.h>

KELVO_STRING_NAMESPACE_BEGIN(kelvo::stacktrace::detail)

namespace {

struct module_counts {
    unsigned long long loads;
    unsigned long long unloads;
};

module_counts current_module_counts()
{
    module_counts counts = {0, 0};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t size, void* data) {
            // Older loaders give a shorter record without the counts.
            if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs)
                *static_cast<module_counts*>(data) = {info->dlpi_adds, info->dlpi_subs};
            return 1;  // the counts are the same in every record
        },
        &counts);
    return counts;
}

// The modules the dynamic linker lists, by file and load bias. The program
// itself has no name there (program is its file); the virtual shared object
// has no file and is left out (report_elf fails on it).
std::vector<std::pair<std::string, std::uintptr_t>> loaded_modules(const std::string& program)
{
    struct context {
        std::vector<std::pair<std::string, std::uintptr_t>> modules;
        const std::string& program;
    } c = {{}, program};
    auto list = [](dl_phdr_info* info, std::size_t, void* data) {
        context& c = *static_cast<context*>(data);
        const char* const file = info->dlpi_name[0] != '\0' ? info->dlpi_name : c.program.c_str();
        if (file[0] != '\0')
            c.modules.emplace_back(file, info->dlpi_addr);
        return 0;
    };
    ::dl_iterate_phdr(list, &c);
    return std::move(c.modules);
}

// dwfl_report_end's word on a module that was not reported again: what the
// index holds of it goes before the module does.
int forget_removed_module(Dwfl_Module* module, void*, const char*, Dwarf_Addr, void* index)
{
    static_cast<function_index*>(index)->forget(module);
    return DWARF_CB_OK;
}

const Dwfl_Callbacks callbacks = {
    dwfl_build_id_find_elf,
    find_local_debuginfo,
    dwfl_offline_section_address,
    nullptr,
};

}  // namespace

process_session::~process_session()
{
    if (session != nullptr)
        dwfl_end(session);
}

// Every loaded module not reported yet is reported from its file, at the
// bias the dynamic linker gave it; a module reported twice would clash with
// itself. Again (after an unload) also reports the modules known already,
// by the range libdwfl gave them, which keeps them with what was read of
// them without opening their files again; the others then leave the list.
void process_session::report_loaded_modules(bool again)
{
    std::map<module_key, reported_module> still_loaded;
    for (auto& key : loaded_modules(program)) {
        auto const known = reported.find(key);
        if (known != reported.end()) {
            if (again) {
                if (known->second.in_session)
                    dwfl_report_module(session, key.first.c_str(), known->second.low, known->second.high);
                still_loaded.insert(*known);
            }
            continue;
        }
        const char* const file = key.first.c_str();
        reported_module m = {false, 0, 0};
        if (Dwfl_Module* const module = dwfl_report_elf(session, file, file, -1, key.second, false)) {
            m.in_session = true;
            void** user_data = nullptr;
            dwfl_module_info(module, &user_data, &m.low, &m.high, nullptr, nullptr, nullptr, nullptr);
            if (user_data != nullptr)
                *user_data = &search;
        }
        (again ? still_loaded : reported).emplace(std::move(key), m);
    }
    if (again)
        reported.swap(still_loaded);
}

bool process_session::refresh()
{
    module_counts const counts = current_module_counts();
    if (session != nullptr && counts.loads == loads && counts.unloads == unloads)
        return true;
    described.clear();
    if (session == nullptr) {
        session = dwfl_begin(&callbacks);
        if (session == nullptr)
            return false;
        program = own_executable_path();
    }
    const char* const debuginfod = std::getenv("KELVO_STACKTRACE_DEBUGINFOD");
    search.debuginfod = debuginfod != nullptr && std::strcmp(debuginfod, "1") == 0;
    // After an unload another module may lie where the old one did: the
    // modules not reported again leave the session. New modules alone are
    // added to what was read already.
    bool const again = counts.unloads != unloads;
    if (again)
        dwfl_report_begin(session);
    else
        dwfl_report_begin_add(session);
    report_loaded_modules(again);
    dwfl_report_end(session, &forget_removed_module, &functions);
    loads = counts.loads;
    unloads = counts.unloads;
    return true;
}

bool process_session::describe(const void* address, source_info& out)
{
    std::lock_guard<std::mutex> const guard(lock);
    if (!refresh()) {
        out = source_info();
        return false;
    }
    auto const known = described.find(address);
    if (known != described.end()) {
        out = known->second;
        return true;
    }
    bool const in_module = describe_address(session, reinterpret_cast<std::uintptr_t>(address), out, functions);
    if (in_module) {
        if (described.size() == described_limit)
            described.clear();
        described.emplace(address, out);
    }
    return in_module;
}

KELVO_STRING_NAMESPACE_END

namespace kelvo {
namespace stacktrace {
namespace detail {

void describe_in_process(const void* address,
                         void (*receive)(void* context, const source_text& text, const source_text* callers,
                                         std::size_t caller_count),
                         void* context)
{
    // Never destroyed: a thread may still describe a frame while the
    // program's statics are torn down.
    static process_session& session = *new process_session;
    source_info info;
    if (address != nullptr)
        session.describe(address, info);
    std::vector<source_text> callers;
    callers.reserve(info.callers.size());
    for (function_location const& caller : info.callers)
        callers.push_back({caller.function.c_str(), caller.file.c_str(), caller.line});
    receive(context, source_text{info.function.c_str(), info.file.c_str(), info.line}, callers.data(), callers.size());
}

}  // namespace detail
}  // namespace stacktrace
}  // namespace kelvo
