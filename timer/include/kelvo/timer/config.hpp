// Export marker of kelvo_timer: everything else in the library is hidden.
#pragma once

#define KELVO_TIMER_DECL __attribute__((visibility("default")))
