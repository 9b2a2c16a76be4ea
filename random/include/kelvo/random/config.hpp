// Export marker of kelvo_random: everything else in the library is hidden.
#pragma once

#define KELVO_RANDOM_DECL __attribute__((visibility("default")))
