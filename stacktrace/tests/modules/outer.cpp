/*
 * Leads a callback into module_inner through an exported, an always-inlined and a static noinline
 * function, so one real frame covers two source functions.
 */
#include "modules.hpp"

namespace {

__attribute__((noinline)) int through_static(module_outer::callback cb, void* data)
{
    int r = module_inner::call(cb, data);
    asm volatile("" : "+r"(r));
    return r + 1;
}

}  // namespace

static inline __attribute__((always_inline)) int through_inline(module_outer::callback cb, void* data)
{
    int r = through_static(cb, data);
    asm volatile("" : "+r"(r));
    return r * 2;
}

namespace module_outer {

int call(callback cb, void* data)
{
    int r = through_inline(cb, data);
    asm volatile("" : "+r"(r));
    // If module_inner::call returns 12, the steps give 13, 26, then 23.
    return r - 3;
}

}  // namespace module_outer
