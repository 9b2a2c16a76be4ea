// A source location record that error codes and exceptions refer to by
// address: it is never copied into them, so it must outlive them.
#pragma once

#include <kelvo/system/config.hpp>

#include <cstdint>

namespace kelvo {
namespace system {

// Where in the source something happened, as std::source_location.
struct KELVO_SYSTEM_DECL source_location {
    char const* file;            // the file's name, never null
    char const* function;        // may be empty, never null
    std::uint_least32_t line;    // 0: no location known
    std::uint_least32_t column;  // 0: no column known

    // @{
    // No location, or the one given.
    constexpr source_location() noexcept : file(""), function(""), line(0), column(0) {}
    constexpr source_location(char const* f, std::uint_least32_t ln, char const* fn = "",
                              std::uint_least32_t col = 0) noexcept
        : file(f), function(fn), line(ln), column(col)
    {}
    // @}
};

}  // namespace system
}  // namespace kelvo

// The address of a static record for the place where the macro stands, which
// lives as long as the program: what error_code's location constructor wants.
#define KELVO_SYSTEM_CURRENT_LOCATION                                                                                  \
    (__extension__({                                                                                                   \
        static constexpr ::kelvo::system::source_location kelvo_location_(__FILE__, __LINE__, __func__);               \
        &kelvo_location_;                                                                                              \
    }))
