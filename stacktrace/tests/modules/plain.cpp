#include "modules.hpp"

int module_plain_function(int x)
{
    asm volatile("" : "+r"(x));
    return x + 11;
}

int module_plain_call(int (*callback)(void*), void* data)
{
    int const result = callback(data);
    asm volatile("" ::: "memory");  // a real call, not a jump: this frame stays
    return result;
}
