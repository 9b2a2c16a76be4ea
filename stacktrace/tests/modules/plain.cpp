#include "modules.hpp"

int module_plain_function(int x)
{
    asm volatile("" : "+r"(x));
    return x + 11;
}
