// Export marker of kelvo_coroutine: everything else in the library is hidden.
#pragma once

// The coroutine category's message() returns std::string, and generators
// throw system_error: those exist once per string interface, the contexts
// and the stack sizes once.
#include <kelvo/string_abi.hpp>

#define KELVO_COROUTINE_DECL __attribute__((visibility("default")))
