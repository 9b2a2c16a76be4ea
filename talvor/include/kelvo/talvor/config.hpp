// Export marker of kelvo_talvor: everything else in the library is hidden.
#pragma once

#define KELVO_TALVOR_DECL __attribute__((visibility("default")))

namespace kelvo::talvor {

// Does nothing; it gives applications a symbol that proves they link the library.
KELVO_TALVOR_DECL void dummy_exported_function();

}  // namespace kelvo::talvor
