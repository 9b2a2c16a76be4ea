// Export marker of the math libraries: everything else is hidden.
#pragma once

#define KELVO_MATH_DECL __attribute__((visibility("default")))
