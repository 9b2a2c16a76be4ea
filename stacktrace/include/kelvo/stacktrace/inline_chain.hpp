// The chain of inlined calls that one frame stands for. Only the back end that
// reads debugging information in process, kelvo_stacktrace_dwarf, defines it.
#pragma once

#include <kelvo/stacktrace/detail/config.hpp>
#include <kelvo/stacktrace/frame.hpp>

#include <cstddef>
#include <string>
#include <vector>

KELVO_STRING_NAMESPACE_BEGIN(kelvo::stacktrace)

// A function and a place in its source; empty strings and 0 where unknown.
struct inline_frame {
    std::string function;  // the function's name
    std::string file;      // its source file
    std::size_t line = 0;  // the line in that file
};

// The functions that the frame's address is in, innermost first: the
// function whose code holds it, with the address's line (what the frame's
// name(), source_file() and source_line() give), then each function that code
// was inlined into, with the line of the inlined call, up to the function
// that was compiled on its own. One entry where nothing was inlined; empty
// for the empty frame and where nothing is known of the address.
KELVO_STACKTRACE_DECL std::vector<inline_frame> inline_chain(frame const& f);

KELVO_STRING_NAMESPACE_END
