// Export marker of kelvo_context: everything else in the library is hidden.
#pragma once

#define KELVO_CONTEXT_DECL __attribute__((visibility("default")))
