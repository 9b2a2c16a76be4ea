// The crash child's library frame: calls back into the program.
#include "crash_child_lib.hpp"

extern "C" void crash_child_lib_call(void (*crash)())
{
    crash();
    asm volatile("" ::: "memory");  // a real call, not a jump: this frame stays
}
