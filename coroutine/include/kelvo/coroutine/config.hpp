// Export marker of kelvo_coroutine: everything else in the library is hidden.
#pragma once

#define KELVO_COROUTINE_DECL __attribute__((visibility("default")))
