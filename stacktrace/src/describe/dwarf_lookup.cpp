#include "dwarf_lookup.hpp"

#include "formatter.hpp"

#include <algorithm>
#include <cstring>

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwelf.h>
#include <fcntl.h>
#include <libelf.h>
#include <sys/stat.h>
#include <unistd.h>

KELVO_STRING_NAMESPACE_BEGIN(kelvo::stacktrace::detail)

namespace {

// A function's linkage name, looked up through the abstract origin of an
// inlined copy and the declaration of an out-of-line definition; null where
// the compiler recorded none, as for functions of internal linkage.
char const* linkage_name(Dwarf_Die* function)
{
    for (int const linkage : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
        Dwarf_Attribute attribute;
        if (dwarf_attr_integrate(function, linkage, &attribute) != nullptr) {
            if (char const* const name = dwarf_formstring(&attribute))
                return name;
        }
    }
    return nullptr;
}

// The entries whose code ranges may hold nested functions or inlined copies.
bool has_code(int tag)
{
    return tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine || tag == DW_TAG_lexical_block ||
           tag == DW_TAG_try_block || tag == DW_TAG_catch_block;
}

// Where the debugging information of an address is: the unit of the module's
// line table that holds it, and the unit with its functions, the same one but
// for split DWARF, whose functions are in a .dwo file. libdw finds units by
// address through .debug_aranges, which clang does not write by default:
// without it, each unit's own ranges are asked.
struct unit_pair {
    Dwarf_Die* lines = nullptr;
    Dwarf_Die functions;
    bool has_functions = false;
};

unit_pair unit_at(Dwfl_Module* module, Dwarf_Addr address, Dwarf_Addr& bias)
{
    unit_pair units;
    units.lines = dwfl_module_addrdie(module, address, &bias);
    for (Dwarf_Die* unit = units.lines == nullptr ? dwfl_module_nextcu(module, nullptr, &bias) : nullptr;
         unit != nullptr; unit = dwfl_module_nextcu(module, unit, &bias)) {
        if (dwarf_haspc(unit, address - bias) > 0) {
            units.lines = unit;
            break;
        }
    }
    if (units.lines == nullptr)
        return units;
    uint8_t unit_type = 0;
    Dwarf_Die split;
    if (dwarf_cu_info(units.lines->cu, nullptr, &unit_type, nullptr, &split, nullptr, nullptr, nullptr) != 0)
        return units;
    if (unit_type == DW_UT_skeleton) {
        // A .dwo file not found leaves no functions to tell inlined code by.
        units.has_functions = dwarf_tag(&split) == DW_TAG_compile_unit;
        units.functions = split;
    } else {
        units.has_functions = true;
        units.functions = *units.lines;
    }
    return units;
}

// The functions and inlined copies whose code holds `pc` (an address of the
// unit's own), outermost first: the unit's function that holds it, then down
// through the blocks and inlined copies within it. Empty when no function
// holds it.
std::vector<Dwarf_Die> functions_at(Dwfl_Module* module, Dwarf_Die* unit, Dwarf_Addr pc, function_index& index)
{
    std::vector<Dwarf_Die> chain;
    Dwarf* const dwarf = dwarf_cu_getdwarf(unit->cu);
    if (dwarf == nullptr)
        return chain;

    // Of the ranges that hold the address, the narrowest: a nested function.
    function_index::function_range const* best = nullptr;
    for (auto const& r : index.functions_of(module, unit)) {
        if (r.low > pc)
            break;
        if (pc < r.high && (best == nullptr || r.high - r.low < best->high - best->low))
            best = &r;
    }
    Dwarf_Die scope;
    if (best == nullptr || dwarf_offdie(dwarf, best->function, &scope) == nullptr)
        return chain;

    chain.push_back(scope);
    for (bool deeper = true; deeper;) {
        deeper = false;
        Dwarf_Die child;
        for (int more = dwarf_child(&scope, &child); more == 0; more = dwarf_siblingof(&child, &child)) {
            int const tag = dwarf_tag(&child);
            if (has_code(tag) && dwarf_haspc(&child, pc) > 0) {
                // A nested function is one of its own, not inlined code.
                if (tag == DW_TAG_subprogram)
                    chain.clear();
                if (tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine)
                    chain.push_back(child);
                scope = child;
                deeper = true;
                break;
            }
        }
    }
    return chain;
}

// The line table's file, under the unit's compilation directory when it is a
// relative path, as the line-number tool prints it.
std::string file_of(Dwarf_Die* unit, char const* file)
{
    if (file[0] == '/')
        return file;
    Dwarf_Attribute attribute;
    char const* const directory =
        dwarf_attr(unit, DW_AT_comp_dir, &attribute) != nullptr ? dwarf_formstring(&attribute) : nullptr;
    if (directory == nullptr || directory[0] == '\0')
        return file;
    std::string path = directory;
    if (path.back() != '/')
        path += '/';
    return path + file;
}

// The name of a function's entry or of an inlined copy's: the demangled
// mangled name, else the plain one; empty without either.
std::string function_name(Dwarf_Die* function)
{
    if (char const* const linkage = linkage_name(function))
        return demangle(linkage);
    char const* const plain = dwarf_diename(function);
    return plain != nullptr ? std::string(plain) : std::string();
}

// Where an inlined copy was called from, in the function it was inlined into:
// the file by its index in the unit's file table, the line as recorded.
void call_site(Dwarf_Die* unit, Dwarf_Die& line_unit, Dwarf_Die* inlined, function_location& out)
{
    Dwarf_Attribute attribute;
    Dwarf_Word file_index = 0, line = 0;
    if (dwarf_attr(inlined, DW_AT_call_line, &attribute) != nullptr && dwarf_formudata(&attribute, &line) == 0)
        out.line = static_cast<std::size_t>(line);
    Dwarf_Files* files = nullptr;
    std::size_t count = 0;
    if (dwarf_attr(inlined, DW_AT_call_file, &attribute) == nullptr || dwarf_formudata(&attribute, &file_index) != 0 ||
        dwarf_getsrcfiles(unit, &files, &count) != 0 || file_index >= count)
        return;
    if (char const* const file = dwarf_filesrc(files, file_index, nullptr, nullptr))
        out.file = file_of(&line_unit, file);
}

}  // namespace

std::vector<function_index::function_range> const& function_index::functions_of(Dwfl_Module* module, Dwarf_Die* unit)
{
    auto const key = std::make_tuple(module, dwarf_cu_getdwarf(unit->cu), dwarf_dieoffset(unit));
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
              [](function_range const& a, function_range const& b) { return a.low < b.low; });
    return functions;
}

std::vector<function_index::symbol_range> const& function_index::symbols_of(Dwfl_Module* module)
{
    auto const known = modules.find(module);
    if (known != modules.end())
        return known->second;
    std::vector<symbol_range>& symbols = modules[module];
    int const count = dwfl_module_getsymtab(module);
    for (int i = 1; i < count; ++i) {
        GElf_Sym symbol;
        GElf_Addr address = 0;
        GElf_Word section = 0;
        char const* const name = dwfl_module_getsym_info(module, i, &symbol, &address, &section, nullptr, nullptr);
        int const type = GELF_ST_TYPE(symbol.st_info);
        if (name == nullptr || name[0] == '\0' || symbol.st_shndx == SHN_UNDEF ||
            (type != STT_FUNC && type != STT_GNU_IFUNC))
            continue;
        int const binding = GELF_ST_BIND(symbol.st_info);
        int const rank = binding == STB_GLOBAL ? 2 : binding == STB_WEAK ? 1 : 0;
        symbols.push_back({address, address + (symbol.st_size ? symbol.st_size : 1), rank, name});
    }
    std::sort(symbols.begin(), symbols.end(),
              [](symbol_range const& a, symbol_range const& b) { return a.low < b.low; });
    return symbols;
}

namespace {

// The symbol whose range holds the address; of aliases, the global one.
char const* symbol_name_at(Dwfl_Module* module, Dwarf_Addr address, function_index& index)
{
    auto const& symbols = index.symbols_of(module);
    auto at = std::upper_bound(symbols.begin(), symbols.end(), address,
                               [](Dwarf_Addr a, function_index::symbol_range const& s) { return a < s.low; });
    if (at == symbols.begin())
        return nullptr;
    // Only the symbols that start nearest below: functions do not overlap.
    Dwarf_Addr const nearest = (at - 1)->low;
    function_index::symbol_range const* best = nullptr;
    for (; at != symbols.begin() && (at - 1)->low == nearest; --at) {
        auto const& candidate = *(at - 1);
        if (address < candidate.high && (best == nullptr || candidate.binding > best->binding))
            best = &candidate;
    }
    return best != nullptr ? best->name : nullptr;
}

}  // namespace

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

    Dwarf_Addr bias = 0;
    unit_pair units = unit_at(module, address, bias);
    Dwarf_Addr const pc = address - bias;
    std::vector<Dwarf_Die> chain;
    if (units.has_functions)
        chain = functions_at(module, &units.functions, pc, index);

    // The function that the code belongs to, inlined code or not: a plain
    // name lacks the scope and parameters that only a mangled one has, so a
    // function of internal linkage is named by its symbol. The symbol table
    // has names where the debugging information has none.
    char const* const linkage = chain.empty() ? nullptr : linkage_name(&chain.front());
    std::string outermost;
    if (linkage != nullptr) {
        outermost = demangle(linkage);
    } else {
        std::string symbol_name;
        if (char const* const name = symbol_name_at(module, address, index))
            symbol_name.assign(name, std::strcspn(name, "@"));  // without its version
        char const* const plain = chain.empty() ? nullptr : dwarf_diename(&chain.front());
        bool const symbol_mangled = symbol_name.compare(0, 2, "_Z") == 0;
        outermost = plain != nullptr && !symbol_mangled ? std::string(plain) : demangle(symbol_name.c_str());
    }
    if (chain.size() <= 1) {
        out.function = std::move(outermost);
    } else {
        // Inlined copies are named by their own entries, as the symbolizers
        // name them: the mangled name where there is one, else the plain one.
        out.function = function_name(&chain.back());
        for (std::size_t i = chain.size() - 1; i > 0; --i) {
            function_location caller;
            caller.function = i == 1 ? outermost : function_name(&chain[i - 1]);
            call_site(&units.functions, *units.lines, &chain[i], caller);
            out.callers.push_back(std::move(caller));
        }
    }

    // The line table row that holds the address: for inlined code that is the
    // inlined function's own line. A row outside every function, such as one
    // before a function without debugging information, says nothing of it. A
    // unit without functions is code written in assembly.
    bool const lines_apply =
        !chain.empty() || (units.has_functions && index.functions_of(module, &units.functions).empty());
    if (Dwarf_Line* const row = lines_apply ? dwarf_getsrc_die(units.lines, pc) : nullptr) {
        int line = 0;
        if (char const* const file = dwarf_linesrc(row, nullptr, nullptr)) {
            out.file = file_of(units.lines, file);
            out.line = dwarf_lineno(row, &line) == 0 && line > 0 ? static_cast<std::size_t>(line) : 0;
        }
    }
    return true;
}

namespace {

std::string build_id_of(int fd)
{
    std::string id;
    Elf* const elf = elf_begin(fd, ELF_C_READ_MMAP, nullptr);
    if (elf == nullptr)
        return id;
    void const* bits = nullptr;
    ssize_t const length = dwelf_elf_gnu_build_id(elf, &bits);
    if (length > 0)
        id.assign(static_cast<char const*>(bits), static_cast<std::size_t>(length));
    elf_end(elf);
    return id;
}

bool same_file(int fd, char const* path)
{
    struct stat opened, named;
    return ::fstat(fd, &opened) == 0 && ::stat(path, &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

}  // namespace

std::string build_id_hex(std::string const& id)
{
    static char const digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char const c : id) {
        text += digits[c >> 4];
        text += digits[c & 0xF];
    }
    return text;
}

std::string build_id_of_file(char const* path)
{
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return std::string();
    int const fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd == -1)
        return std::string();
    std::string const id = build_id_of(fd);
    ::close(fd);
    return id;
}

int find_local_debuginfo(Dwfl_Module* module, void** user_data, char const* module_name, Dwarf_Addr base,
                         char const* file_name, char const* debuglink, GElf_Word debuglink_crc,
                         char** debuginfo_file_name)
{
    int const by_id = dwfl_build_id_find_debuginfo(module, user_data, module_name, base, file_name, debuglink,
                                                   debuglink_crc, debuginfo_file_name);
    if (by_id >= 0)
        return by_id;
    // Without a build id a file by that name could be any other build's.
    unsigned char const* bits = nullptr;
    GElf_Addr where = 0;
    int const id_length = dwfl_module_build_id(module, &bits, &where);
    if (id_length <= 0)
        return -1;
    std::string const id(reinterpret_cast<char const*>(bits), static_cast<std::size_t>(id_length));
    debug_search const* const search = user_data != nullptr ? static_cast<debug_search const*>(*user_data) : nullptr;

    std::vector<std::string> candidates;
    std::string const file = file_name != nullptr ? file_name : module_name;
    std::size_t const slash = file.rfind('/');
    std::string const directory = slash == std::string::npos ? "." : file.substr(0, slash);
    std::string const base_name = slash == std::string::npos ? file : file.substr(slash + 1);
    if (search != nullptr) {
        std::string const hex = build_id_hex(id);
        for (std::string const& d : search->directories) {
            candidates.push_back(d + "/.build-id/" + hex.substr(0, 2) + "/" + hex.substr(2) + ".debug");
            candidates.push_back(d + "/" + base_name + ".debug");
        }
    }
    if (debuglink != nullptr && debuglink[0] != '\0') {
        candidates.push_back(directory + "/" + debuglink);
        candidates.push_back(directory + "/.debug/" + debuglink);
        // The tree under /usr/lib/debug mirrors absolute paths only.
        if (directory[0] == '/')
            candidates.push_back("/usr/lib/debug" + directory + "/" + debuglink);
        if (search != nullptr)
            for (std::string const& d : search->directories)
                candidates.push_back(d + "/" + debuglink);
    }
    for (std::string const& candidate : candidates) {
        int const fd = ::open(candidate.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd == -1)
            continue;
        if ((file_name == nullptr || !same_file(fd, file_name)) && build_id_of(fd) == id) {
            *debuginfo_file_name = ::strdup(candidate.c_str());
            return fd;
        }
        ::close(fd);
    }
    if (search != nullptr && search->debuginfod)
        return dwfl_standard_find_debuginfo(module, user_data, module_name, base, file_name, debuglink, debuglink_crc,
                                            debuginfo_file_name);
    return -1;
}

KELVO_STRING_NAMESPACE_END
