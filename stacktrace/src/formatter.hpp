// Describing frames for the back ends that know symbols: the dynamic linker's
// name of an address, its hexadecimal form, and the formatter over a policy
// that may add a source location. Allocates; not for signal handlers.
#pragma once

#include <kelvo/stacktrace/frame.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <cxxabi.h>
#include <dlfcn.h>

namespace kelvo {
namespace stacktrace {
namespace detail {

inline constexpr char to_hex_array_bytes[] = "0123456789ABCDEF";

// "0x" and 16 upper-case digits, leading zeros kept.
inline void append_hex_address(std::string& out, const void* address)
{
    std::uintptr_t const value = reinterpret_cast<std::uintptr_t>(address);
    char text[2 + 2 * sizeof value] = {'0', 'x'};
    for (std::size_t i = 0; i < 2 * sizeof value; ++i)
        text[2 + i] = to_hex_array_bytes[(value >> (4 * (2 * sizeof value - 1 - i))) & 0xF];
    out.append(text, sizeof text);
}

inline void append_decimal(std::string& out, std::size_t value)
{
    char digits[20];
    std::size_t n = 0;
    do {
        digits[sizeof digits - ++n] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    out.append(digits + sizeof digits - n, n);
}

// The demangled text, or the name unchanged when it is not a mangled one.
// Only "_Z" names go to the demangler, which would read a C function `f` as
// the type `float`.
inline std::string demangle(const char* name)
{
    if (name[0] != '_' || name[1] != 'Z')
        return std::string(name);
    struct free_deleter {
        void operator()(char* p) const noexcept { std::free(p); }
    };
    int status = 0;
    // Owned at once, so that the buffer is freed also when copying throws.
    std::unique_ptr<char, free_deleter> const demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status));
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(name);
}

// The dynamic linker's symbol for an address, demangled; empty without one.
inline std::string dladdr_symbol_name(const void* address)
{
    if (address == nullptr)
        return std::string();
    Dl_info info = {};
    if (!::dladdr(address, &info) || info.dli_sname == nullptr)
        return std::string();
    return demangle(info.dli_sname);
}

// A policy supplies `std::string source_location(const void* address)`: the
// location text, or empty when it knows none, in which case the description
// names the module instead. The symbol-only back end knows none.
struct to_string_using_nothing {
    std::string source_location(const void*) { return std::string(); }
};

// Describes one address: its name (or hexadecimal form), then the policy's
// source location when it has one, else the module. A listing reuses one
// instance for all its frames.
template <class Policy>
class to_string_impl_base : private Policy {
public:
    std::string operator()(const void* address)
    {
        res = frame(address).name();
        if (res.empty())
            append_hex_address(res, address);
        std::string const location = Policy::source_location(address);
        if (!location.empty()) {
            res += " at ";
            res += location;
            return res;
        }
        Dl_info info = {};
        if (::dladdr(address, &info) && info.dli_fname != nullptr) {
            res += " in ";
            res += info.dli_fname;
        }
        return res;
    }

private:
    std::string res;
};

template <class Policy>
std::string to_string_one(const frame& f)
{
    if (f.empty())
        return std::string();
    return to_string_impl_base<Policy>()(f.address());
}

// Index right-aligned in two columns, "# ", the description, a newline.
template <class Policy>
std::string to_string_listing(const frame* frames, std::size_t count)
{
    std::string res;
    if (count == 0)
        return res;
    res.reserve(64 * count);
    to_string_impl_base<Policy> describe;
    for (std::size_t i = 0; i < count; ++i) {
        if (i < 10)
            res += ' ';
        append_decimal(res, i);
        res += "# ";
        res += describe(frames[i].address());
        res += '\n';
    }
    return res;
}

}  // namespace detail
}  // namespace stacktrace
}  // namespace kelvo
