// Export marker of kelvo_chrono: everything else is hidden.
#pragma once

// The clocks report through error codes whose categories pass std::string, so
// the whole library, durations included, exists once per string interface.
#include <kelvo/string_abi.hpp>

#define KELVO_CHRONO_DECL __attribute__((visibility("default")))
