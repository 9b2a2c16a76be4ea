// Export marker of kelvo_chrono: everything else is hidden.
#pragma once

#define KELVO_CHRONO_DECL __attribute__((visibility("default")))
