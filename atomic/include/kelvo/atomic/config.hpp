// Export marker of kelvo_atomic: everything else in the library is hidden.
// Callers built with GCC call through the GOT instead of a PLT stub, one
// indirect jump fewer in every lock and unlock; clang has no such attribute.
#pragma once

#if defined(__clang__)
#define KELVO_ATOMIC_DECL __attribute__((visibility("default")))
#else
#define KELVO_ATOMIC_DECL __attribute__((visibility("default"), noplt))
#endif
