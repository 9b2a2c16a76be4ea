// Small modules around the program under test: a chain of calls through two
// of them, linked by different linkers, and two more with special cases.
#pragma once

#define MODULE_EXPORT __attribute__((visibility("default")))

// Calls `callback(data)` through inlined and static functions of both chained
// modules; the outer one is linked by bfd, the inner one by lld.
namespace module_outer {
using callback = int (*)(void*);
MODULE_EXPORT int call(callback cb, void* data);
}  // namespace module_outer

namespace module_inner {
MODULE_EXPORT int call(module_outer::callback cb, void* data);
}  // namespace module_inner

// Built without debugging information.
extern "C" MODULE_EXPORT int module_plain_function(int x);
extern "C" MODULE_EXPORT int module_plain_call(int (*callback)(void*), void* data);

// Loaded by the test with dlopen, not linked; its line is known to the test.
extern "C" MODULE_EXPORT int module_late_function(int x);
