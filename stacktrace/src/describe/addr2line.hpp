// The source-location back end's inner parts: running /usr/bin/addr2line once
// per question, reading the memory map, and parsing the tool's answers. Kept
// apart from the exported members so that tests can reach each step.
#pragma once

#include "formatter.hpp"
#include "modules.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

KELVO_STRING_NAMESPACE_BEGIN(kelvo::stacktrace::detail)

// One line of /proc/self/maps; all zero when the line could not be parsed.
struct mapping_record {
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t offset;
};

inline std::uint64_t hex_str_to_int(std::string const& text)
{
    std::istringstream in(text);
    std::uint64_t value = 0;
    in >> std::hex >> value;
    if (in.fail() || !in.eof())
        throw std::invalid_argument("can't convert '" + text + "' to hex");
    return value;
}

// Start and end of the range, the permissions (not read), the file offset.
inline mapping_record parse_proc_maps_line(std::string const& line)
{
    std::istringstream fields(line);
    std::string range, permissions, offset;
    if (!std::getline(fields, range, ' ') || !std::getline(fields, permissions, ' ') ||
        !std::getline(fields, offset, ' '))
        return mapping_record{0, 0, 0};
    std::istringstream bounds(range);
    std::string start, end;
    if (!std::getline(bounds, start, '-') || !std::getline(bounds, end))
        return mapping_record{0, 0, 0};
    try {
        return mapping_record{hex_str_to_int(start), hex_str_to_int(end), hex_str_to_int(offset)};
    } catch (std::invalid_argument const&) {
        return mapping_record{0, 0, 0};
    }
}

// Where the module holding the address was loaded: the first mapping that
// holds it, less its file offset; 0 when none holds it.
inline std::uint64_t get_own_proc_addr_base(void const* address)
{
    std::ifstream maps("/proc/self/maps");
    std::uint64_t const a = reinterpret_cast<std::uintptr_t>(address);
    std::string line;
    while (std::getline(maps, line)) {
        mapping_record const m = parse_proc_maps_line(line);
        if (m.start <= a && a < m.end)
            return m.start - m.offset;
    }
    return 0;
}

// The file the tool must read for an address. The main program's name as the
// dynamic linker holds it is the command as typed (perhaps found through PATH
// or relative to an older working directory), so the program's own link is
// read instead, as for an address that lies in no module.
inline std::string module_path_of(void const* address)
{
    Dl_info info = {};
    if (!::dladdr(address, &info) || info.dli_fname == nullptr || info.dli_fname[0] == '\0')
        return own_executable_path();
    Dl_info program = {};
    void const* const program_headers = reinterpret_cast<void const*>(::getauxval(AT_PHDR));
    if (!::dladdr(program_headers, &program) || program.dli_fbase != info.dli_fbase)
        return info.dli_fname;
    std::string const own = own_executable_path();
    return own.empty() ? std::string(info.dli_fname) : own;
}

// Runs the tool on one address in one module; its standard output with the
// trailing line ends removed, or empty on any failure. The child calls only
// async-signal-safe functions, so forking from a threaded process is safe.
inline std::string run_addr2line(char const* flag, std::string const& module, void const* address)
{
    std::string hex_address;
    append_hex_address(hex_address, address);
    char* const argv[] = {const_cast<char*>("/usr/bin/addr2line"), const_cast<char*>(flag),
                          const_cast<char*>(module.c_str()), const_cast<char*>(hex_address.c_str()), nullptr};

    // Close-on-exec, so that no other program started meanwhile by another
    // thread inherits an end and holds the pipe open.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == -1)
        return std::string();
    int const read_end = fds[0], write_end = fds[1];
    // dup2 onto itself would leave the flag set and exec would close it.
    if (write_end == STDOUT_FILENO)
        ::fcntl(write_end, F_SETFD, 0);

    pid_t const child = ::fork();
    if (child == -1) {
        ::close(read_end);
        ::close(write_end);
        return std::string();
    }
    if (child == 0) {
        // Standard output first: with the standard descriptors closed in the
        // parent, a pipe end may itself be descriptor 2.
        if (write_end != STDOUT_FILENO)
            ::dup2(write_end, STDOUT_FILENO);
        if (read_end != STDOUT_FILENO)
            ::close(read_end);
        ::close(STDERR_FILENO);  // the tool's complaints are not ours to print
        ::execv(argv[0], argv);
        ::_exit(127);
    }

    ::close(write_end);
    std::string output;
    FILE* const stream = ::fdopen(read_end, "r");
    if (stream != nullptr) {
        char piece[32];
        // A read error ends the reading too, not only the end of the file.
        while (!std::feof(stream) && std::fgets(piece, sizeof piece, stream) != nullptr)
            output += piece;
        std::fclose(stream);
    } else {
        ::close(read_end);
    }
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) == -1 && errno == EINTR) {
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

// The tool's answer for an address, in the module that holds it.
inline std::string addr2line(char const* flag, void const* address)
{
    std::string const module = module_path_of(address);
    if (module.empty())
        return std::string();
    return run_addr2line(flag, module, address);
}

// Asks the tool about the address as captured and, when `parse` finds no
// answer in the output, about the address less its module's load bias, which
// is what the file of a position-independent module knows; the memory map is
// read only for an address that no loaded module holds. The second
// question goes to the same module file, since the relative address lies in
// no module of its own; it is not asked when it would repeat the first.
template <class Parse>
auto addr2line_with_retry(char const* flag, void const* address, Parse parse) -> decltype(parse(std::string()))
{
    using result = decltype(parse(std::string()));
    std::string const module = module_path_of(address);
    if (module.empty())
        return result();
    result first = parse(run_addr2line(flag, module, address));
    if (first != result())
        return first;
    std::uintptr_t base = 0;
    if (!module_load_bias(address, base))
        base = get_own_proc_addr_base(address);
    if (base == 0)
        return first;
    void const* const relative = reinterpret_cast<void const*>(reinterpret_cast<std::uintptr_t>(address) - base);
    return parse(run_addr2line(flag, module, relative));
}

// "-fe" prints the function, a newline, then the file and line.
inline std::string function_from_output(std::string const& output)
{
    std::size_t const newline = output.rfind('\n');
    std::string const text = demangle(output.substr(0, newline).c_str());
    return text == "??" ? std::string() : text;
}

// "-e" prints the file, ":" and the line.
inline std::string file_from_output(std::string const& output)
{
    std::string file = output.substr(0, output.rfind(':'));
    return file == "??" ? std::string() : file;
}

// The number after the last ":", when it is a plain decimal number and
// nothing follows it (no "?", no note in parentheses); 0 otherwise.
inline std::size_t line_from_output(std::string const& output)
{
    std::size_t const colon = output.rfind(':');
    if (colon == std::string::npos)
        return 0;
    char const* const digits = output.c_str() + colon + 1;
    if (*digits < '0' || *digits > '9')
        return 0;  // strtoul would accept a sign or spaces
    char* end = nullptr;
    unsigned long const line = std::strtoul(digits, &end, 10);
    return *end == '\0' ? line : 0;
}

// "-Cpe" prints the location on one line, or something starting with "?".
inline std::string location_from_output(std::string const& output)
{
    return output.empty() || output[0] == '?' ? std::string() : output;
}

// The formatter's source-location step for this back end.
struct to_string_using_addr2line {
    static constexpr bool names_from_dladdr = false;  // addr2line names what dladdr cannot
    static constexpr bool lists_inlined_calls = false;
    std::string name(void const* address) { return frame(address).name(); }
    std::string source_location(void const* address)
    {
        if (address == nullptr)
            return std::string();
        return addr2line_with_retry("-Cpe", address, location_from_output);
    }
};

KELVO_STRING_NAMESPACE_END
