/*
 * Runs a callback beneath an exported function, a static noinline one and an inlined call
 * operator.
 */
#include "modules.hpp"

namespace {

struct caller {
    module_outer::callback cb;
    __attribute__((always_inline)) int operator()(void* data) const
    {
        int r = cb(data);
        asm volatile("" : "+r"(r));
        return r + 5;
    }
};

__attribute__((noinline)) int call_static(module_outer::callback cb, void* data)
{
    int r = caller{cb}(data);
    asm volatile("" : "+r"(r));
    return r + 7;
}

}  // namespace

namespace module_inner {

int call(module_outer::callback cb, void* data)
{
    int r = call_static(cb, data);
    // r is needed after the call, which therefore cannot become a tail jump that drops this frame.
    asm volatile("" : "+r"(r));
    // A callback result of 1 becomes 6, 13, then 12.
    return r ^ 1;
}

}  // namespace module_inner
