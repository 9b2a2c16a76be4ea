// Two calls inlined into the exported function by every compiler at -O2 and
// -O3, each function on one line whose number the module exports, for the
// tests of inlined frames in every build variant.
#define CHAIN_EXPORT extern "C" __attribute__((visibility("default")))

using chain_callback = int (*)(void*);

// clang-format off
CHAIN_EXPORT const int chain_innermost_line = __LINE__ + 1;
static inline __attribute__((always_inline)) int innermost(chain_callback cb, void* data) { int r = cb(data); asm volatile("" : "+r"(r)); return r + 1; }

namespace chain {
CHAIN_EXPORT const int chain_middle_line = __LINE__ + 1;
inline __attribute__((always_inline)) int middle(chain_callback cb, void* data) { int r = innermost(cb, data); asm volatile("" : "+r"(r)); return r * 3; }
}  // namespace chain

CHAIN_EXPORT const int chain_entry_line = __LINE__ + 1;
CHAIN_EXPORT int chain_entry(chain_callback cb, void* data) { int r = chain::middle(cb, data); asm volatile("" : "+r"(r)); return r - 1; }
// clang-format on
