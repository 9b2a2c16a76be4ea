// The listing of a frame array that every describing back end exports.
#pragma once

#include <kelvo/stacktrace/detail/config.hpp>
#include <kelvo/stacktrace/frame.hpp>

#include <cstddef>
#include <string>

KELVO_STRING_NAMESPACE_BEGIN(kelvo::stacktrace::detail)

// Numbered listing, one line per frame: " 0# description\n"; empty for 0 frames.
KELVO_STACKTRACE_DECL std::string to_string(frame const* frames, std::size_t count);

KELVO_STRING_NAMESPACE_END
