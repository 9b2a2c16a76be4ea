// Export and inlining markers of the stack-trace libraries. A deliverable that
// carries the capture privately defines KELVO_STACKTRACE_DECL as hidden first.
#pragma once

// Frame names and listings are std::string, so the describing libraries exist
// once per string interface. The capture switch and query of impl pass no
// string and stay outside, in the one library that defines them.
#include <kelvo/string_abi.hpp>

#ifndef KELVO_STACKTRACE_DECL
#define KELVO_STACKTRACE_DECL __attribute__((visibility("default")))
#endif

// Skip counts assume that the marked function has a frame of its own.
#define KELVO_STACKTRACE_NOINLINE __attribute__((noinline))
