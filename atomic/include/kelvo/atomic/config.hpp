// Export marker of kelvo_atomic: everything else in the library is hidden.
#pragma once

#define KELVO_ATOMIC_DECL __attribute__((visibility("default")))
