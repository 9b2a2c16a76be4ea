// The default report text. Each source that needs it builds its own string
// from this at load, so neither depends on the other's static initialisation.
#pragma once

namespace kelvo {
namespace timer {
namespace detail {

constexpr char default_format_text[] = " %ws wall, %us user + %ss system = %ts CPU (%p%)\n";

}  // namespace detail
}  // namespace timer
}  // namespace kelvo
