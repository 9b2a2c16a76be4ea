// The default report text. Each source that needs it builds its own string
// from this at load, so neither depends on the other's static initialisation.
#pragma once

namespace kelvo {
namespace timer {
KELVO_STRING_ABI_BEGIN
namespace detail {

constexpr char default_format_text[] = " %ws wall, %us user + %ss system = %ts CPU (%p%)\n";

}  // namespace detail
KELVO_STRING_ABI_END
}  // namespace timer
}  // namespace kelvo
