// Describing frames for the back ends that know symbols: the dynamic linker's
// name of an address, its hexadecimal form, and the formatter over a policy
// that may add a source location. Allocates; not for signal handlers.
#pragma once

#include <kelvo/stacktrace/detail/listing.hpp>
#include <kelvo/stacktrace/frame.hpp>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <cxxabi.h>
#include <dlfcn.h>

KELVO_STRING_NAMESPACE_BEGIN(kelvo::stacktrace::detail)

inline constexpr char hex_digits[] = "0123456789ABCDEF";

// "0x" and 16 upper-case digits, leading zeros kept.
inline void append_hex_address(std::string& out, void const* address)
{
    std::uintptr_t const value = reinterpret_cast<std::uintptr_t>(address);
    char text[2 + 2 * sizeof value] = {'0', 'x'};
    // Unrolled, the digits are sixteen independent stores: a listing of
    // frames without symbols spends a good part of its time here.
#pragma GCC unroll 16
    for (std::size_t i = 0; i < 2 * sizeof value; ++i)
        text[2 + i] = hex_digits[(value >> (4 * (2 * sizeof value - 1 - i))) & 0xF];
    out.append(text, sizeof text);
}

inline void append_decimal(std::string& out, std::size_t value)
{
    char digits[20];
    char const* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

// The start of a listing line in one append: the index in decimal, with a
// space before the indexes 0 to 9 to right-align them in two columns, and "# ".
inline void append_line_start(std::string& out, std::size_t index)
{
    char text[23] = {' '};  // a space, up to 20 digits, "# "
    char* const digits = text + 1;
    char* end = std::to_chars(digits, digits + 20, index).ptr;
    *end++ = '#';
    *end++ = ' ';
    char const* const begin = index < 10 ? text : digits;
    out.append(begin, static_cast<std::size_t>(end - begin));
}

// "file:line", or "file:?" where the line is not known.
inline void append_file_and_line(std::string& out, std::string const& file, std::size_t line)
{
    out += file;
    out += ':';
    if (line == 0)
        out += '?';
    else
        append_decimal(out, line);
}

// The listing's line for a call that a frame's code was inlined through:
// "    inlined into ", the function, " at " and the call's location.
inline void append_inlined_call(std::string& out, std::string const& function, std::string const& file,
                                std::size_t line)
{
    out += "    inlined into ";
    out += function.empty() ? "??" : function;
    if (!file.empty()) {
        out += " at ";
        append_file_and_line(out, file, line);
    }
    out += '\n';
}

// Demangles names into one buffer that it keeps for the next name, so that a
// listing does not allocate a fresh one per frame.
class demangler {
public:
    demangler() = default;
    demangler(demangler const&) = delete;
    demangler& operator=(demangler const&) = delete;
    ~demangler() { std::free(buffer); }

    // The demangled text, or the name unchanged when it is not a mangled one;
    // valid until the next call. Only "_Z" names go to the demangler, which
    // would read a C function `f` as the type `float`.
    char const* operator()(char const* name)
    {
        if (name[0] != '_' || name[1] != 'Z')
            return name;
        int status = 0;
        // On success the demangler may have moved the buffer with realloc; on
        // failure the buffer is untouched and still ours.
        char* const demangled = abi::__cxa_demangle(name, buffer, &size, &status);
        if (status != 0 || demangled == nullptr)
            return name;
        buffer = demangled;
        return demangled;
    }

private:
    char* buffer = nullptr;
    std::size_t size = 0;
};

inline std::string demangle(char const* name)
{
    return std::string(demangler()(name));
}

// The dynamic linker's symbol for an address, demangled; empty without one.
inline std::string dladdr_symbol_name(void const* address)
{
    if (address == nullptr)
        return std::string();
    Dl_info info = {};
    if (!::dladdr(address, &info) || info.dli_sname == nullptr)
        return std::string();
    return demangle(info.dli_sname);
}

// A policy supplies `std::string source_location(void const* address)`: the
// location text, or empty when it knows none, in which case the description
// names the module instead. The symbol-only back end knows none. Its
// `names_from_dladdr` says whether the back end names frames by the dynamic
// linker alone: then the description takes the name from the same dladdr as
// the module; otherwise from the policy's `std::string name(void const*)`.
// Its `lists_inlined_calls` says whether a listing follows each frame's line
// with the policy's `void append_inlined_calls(std::string&, void const*)`:
// one indented line per call that the frame's code was inlined through.
struct to_string_using_nothing {
    static constexpr bool names_from_dladdr = true;
    static constexpr bool lists_inlined_calls = false;
    std::string source_location(void const*) { return std::string(); }
};

// Describes one address: its name (or hexadecimal form), then the policy's
// source location when it has one, else the module. A listing reuses one
// instance, with its demangling buffer, for all its frames, appending each
// description to the listing.
template <class Policy>
class frame_describer : private Policy {
public:
    std::string operator()(void const* address)
    {
        description.clear();
        append(description, address);
        return description;
    }

    void append(std::string& out, void const* address)
    {
        // The dynamic linker is asked once, and only where its answer is used:
        // for the name, or for the module of a frame without a location.
        Dl_info info = {};
        bool asked = false, found = false;
        auto const ask = [&] {
            if (!asked)
                found = ::dladdr(address, &info) != 0;
            asked = true;
        };
        std::size_t const start = out.size();
        if constexpr (Policy::names_from_dladdr) {
            ask();
            // The same name as frame::name(), which has none for the null address.
            if (found && address != nullptr && info.dli_sname != nullptr)
                out += name_demangler(info.dli_sname);
        } else {
            out += Policy::name(address);
        }
        if (out.size() == start)
            append_hex_address(out, address);
        std::string const location = Policy::source_location(address);
        if (!location.empty()) {
            out += " at ";
            out += location;
            return;
        }
        ask();
        if (found && info.dli_fname != nullptr) {
            out += " in ";
            out += info.dli_fname;
        }
    }

    void append_inlined_calls(std::string& out, void const* address)
    {
        if constexpr (Policy::lists_inlined_calls)
            Policy::append_inlined_calls(out, address);
    }

private:
    std::string description;  // kept, with its capacity, for the next address
    demangler name_demangler;
};

template <class Policy>
std::string to_string_one(frame const& f)
{
    if (f.empty())
        return std::string();
    return frame_describer<Policy>()(f.address());
}

// Index right-aligned in two columns, "# ", the description, a newline; then
// the lines of the calls that the frame was inlined through, if the policy lists them.
template <class Policy>
std::string to_string_listing(frame const* frames, std::size_t count)
{
    std::string listing;
    if (count == 0)
        return listing;
    listing.reserve(64 * count);
    frame_describer<Policy> describe;
    for (std::size_t i = 0; i < count; ++i) {
        append_line_start(listing, i);
        describe.append(listing, frames[i].address());
        listing += '\n';
        describe.append_inlined_calls(listing, frames[i].address());
    }
    return listing;
}

KELVO_STRING_NAMESPACE_END
