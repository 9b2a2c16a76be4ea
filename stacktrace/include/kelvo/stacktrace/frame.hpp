// One captured code address and what the linked back end knows about it.
// The layout is exactly one pointer: an address array is a frame array.
#pragma once

#include <kelvo/stacktrace/detail/config.hpp>

#include <cstddef>
#include <ostream>
#include <string>

KELVO_STRING_NAMESPACE_BEGIN(kelvo::stacktrace)

// One code address of a stack and nothing else, so that an array of frames is
// an array of addresses; the linked back end describes it.
class frame {
public:
    // @{
    // The empty frame, or the frame of a code address, kept as given.
    constexpr frame() noexcept : addr(nullptr) {}
    constexpr explicit frame(void const* address) noexcept : addr(address) {}
    // @}

    // The address; null for the empty frame.
    constexpr void const* address() const noexcept { return addr; }
    // @{
    // Whether the frame is empty, or not.
    constexpr bool empty() const noexcept { return addr == nullptr; }
    constexpr explicit operator bool() const noexcept { return addr != nullptr; }
    // @}

    // @{
    // The function's name, demangled, its source file and its line, as the back
    // end finds them.
    // Empty string and 0 mean that the back end knows nothing.
    KELVO_STACKTRACE_DECL std::string name() const;
    KELVO_STACKTRACE_DECL std::string source_file() const;
    KELVO_STACKTRACE_DECL std::size_t source_line() const;
    // @}

    // @{
    // Frames compare by address.
    friend constexpr bool operator==(frame const& a, frame const& b) noexcept { return a.addr == b.addr; }
    friend constexpr bool operator!=(frame const& a, frame const& b) noexcept { return a.addr != b.addr; }
    friend constexpr bool operator<(frame const& a, frame const& b) noexcept { return a.addr < b.addr; }
    // @}

private:
    void const* addr;
};

static_assert(sizeof(frame) == sizeof(void const*), "a frame array must be an address array");

// One-line description; empty for the empty frame.
KELVO_STACKTRACE_DECL std::string to_string(frame const& f);

// Writes to_string(f).
inline std::ostream& operator<<(std::ostream& os, frame const& f)
{
    return os << to_string(f);
}

KELVO_STRING_NAMESPACE_END
