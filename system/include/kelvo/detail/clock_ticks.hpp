// The unit the clocks and the CPU timer count in, and the conversion of the
// platform's clock ticks to it. Header only; no library exports it.
#pragma once

#include <cstdint>

namespace kelvo {
namespace detail {

constexpr std::int64_t nanoseconds_per_second = 1000000000;

// Nanoseconds per clock tick at the given tick rate; 0 when the rate gives
// no usable whole number of them (not positive, or above 10^9 per second).
constexpr std::int64_t tick_factor(long ticks_per_second) noexcept
{
    return ticks_per_second > 0 ? nanoseconds_per_second / ticks_per_second : 0;
}

}  // namespace detail
}  // namespace kelvo
