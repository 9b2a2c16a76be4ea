#include "dwarf_process.hpp"

#include "modules.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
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

// Calls visit(file, bias) for each module the dynamic linker lists. The
// program itself has no name there (program is its file); the virtual shared
// object has no file and is left out (report_elf fails on it). The loader's
// lock is held meanwhile: visit reads no file.
template <class Visit>
void visit_loaded_modules(std::string const& program, Visit& visit)
{
    struct context {
        std::string const& program;
        Visit& visit;
    } c = {program, visit};
    auto list = [](dl_phdr_info* info, std::size_t, void* data) {
        context& c = *static_cast<context*>(data);
        char const* const file = info->dlpi_name[0] != '\0' ? info->dlpi_name : c.program.c_str();
        if (file[0] != '\0')
            c.visit(file, info->dlpi_addr);
        return 0;
    };
    ::dl_iterate_phdr(list, &c);
}

// The modules the dynamic linker lists, by file and load bias.
std::vector<std::pair<std::string, std::uintptr_t>> loaded_modules(std::string const& program)
{
    std::vector<std::pair<std::string, std::uintptr_t>> modules;
    auto add = [&modules](char const* file, std::uintptr_t bias) { modules.emplace_back(file, bias); };
    visit_loaded_modules(program, add);
    return modules;
}

// dwfl_report_end's word on a module that was not reported again: what the
// index holds of it goes before the module does.
int forget_removed_module(Dwfl_Module* module, void*, char const*, Dwarf_Addr, void* index)
{
    static_cast<function_index*>(index)->forget(module);
    return DWARF_CB_OK;
}

Dwfl_Callbacks const callbacks = {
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

// After unloads the modules known and still loaded are reported again by the
// range libdwfl gave them, which keeps them with what was read of them
// without opening their files again; the others leave the session. They do
// so before any new module comes: libdwfl takes a module reported under the
// name and range of one that has gone but not yet left for that one, and
// what it describes then is wrong. Then every loaded module not reported yet
// is reported from its file, at the bias the dynamic linker gave it; a
// module reported twice would clash with itself.
void process_session::report_modules(bool after_unloads)
{
    auto modules = loaded_modules(program);
    if (after_unloads) {
        dwfl_report_begin(session);
        module_map listed;
        for (auto const& [file, bias] : modules) {
            auto const known = reported.find(module_view(file, bias));
            if (known == reported.end())
                continue;
            if (known->second.in_session)
                dwfl_report_module(session, file.c_str(), known->second.low, known->second.high);
            listed.insert(reported.extract(known));
        }
        forget_descriptions_of(reported);
        reported.swap(listed);
        dwfl_report_end(session, &forget_removed_module, &functions);
        unloads_pending = false;
    }
    dwfl_report_begin_add(session);
    for (auto& [file, bias] : modules) {
        if (reported.find(module_view(file, bias)) != reported.end())
            continue;
        reported_module m = {false, 0, 0};
        if (Dwfl_Module* const module = dwfl_report_elf(session, file.c_str(), file.c_str(), -1, bias, false)) {
            m.in_session = true;
            void** user_data = nullptr;
            dwfl_module_info(module, &user_data, &m.low, &m.high, nullptr, nullptr, nullptr, nullptr);
            if (user_data != nullptr)
                *user_data = &search;
        }
        reported.emplace(module_key(std::move(file), bias), m);
    }
    dwfl_report_end(session, &forget_removed_module, &functions);
}

// After unloads alone every module listed is known, and those not listed
// have gone: what was said of their addresses goes now. libdwfl lets go of
// them, which costs more than a description answered from what was said,
// when a lookup next needs the session.
void process_session::drop_unloaded_modules()
{
    module_map listed;
    auto keep = [this, &listed](char const* file, std::uintptr_t bias) {
        auto const known = reported.find(module_view(file, bias));
        if (known != reported.end())
            listed.insert(reported.extract(known));
    };
    visit_loaded_modules(program, keep);
    forget_descriptions_of(reported);
    reported.swap(listed);
    unloads_pending = true;
}

// What was said of an address stays true while its module stays loaded.
void process_session::forget_descriptions_of(module_map const& gone)
{
    if (described.empty())
        return;
    for (auto const& [key, module] : gone) {
        if (!module.in_session)
            continue;
        for (auto entry = described.begin(); entry != described.end();) {
            auto const address = reinterpret_cast<std::uintptr_t>(entry->first);
            entry = module.low <= address && address < module.high ? described.erase(entry) : std::next(entry);
        }
    }
}

bool process_session::refresh()
{
    module_counts const counts = current_module_counts();
    if (session != nullptr && counts.loads == loads && counts.unloads == unloads)
        return true;
    if (session == nullptr) {
        session = dwfl_begin(&callbacks);
        if (session == nullptr)
            return false;
        program = own_executable_path();
    } else if (counts.loads == loads) {
        drop_unloaded_modules();
        unloads = counts.unloads;
        return true;
    }
    char const* const debuginfod = std::getenv("KELVO_STACKTRACE_DEBUGINFOD");
    search.debuginfod = debuginfod != nullptr && std::strcmp(debuginfod, "1") == 0;
    report_modules(unloads_pending || counts.unloads != unloads);
    loads = counts.loads;
    unloads = counts.unloads;
    return true;
}

bool process_session::describe(void const* address, source_info& out)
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
    if (unloads_pending)
        report_modules(true);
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

void describe_in_process(void const* address,
                         void (*receive)(void* context, source_text const& text, source_text const* callers,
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
