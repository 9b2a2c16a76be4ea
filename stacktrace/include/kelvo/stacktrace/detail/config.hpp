// Export and inlining markers of the stack-trace libraries. A deliverable that
// carries the capture privately defines KELVO_STACKTRACE_DECL as hidden first.
#pragma once

// Frames, their names and listings, and crash reports read back pass
// std::string and exist once per string interface. The capture, the raw dump,
// the crash handler and the capture switch and query of impl pass none: each
// exists once, whichever interface calls it.
#include <kelvo/string_abi.hpp>

#ifndef KELVO_STACKTRACE_DECL
#define KELVO_STACKTRACE_DECL __attribute__((visibility("default")))
#endif

// Skip counts assume that the marked function has a frame of its own.
#define KELVO_STACKTRACE_NOINLINE __attribute__((noinline))
