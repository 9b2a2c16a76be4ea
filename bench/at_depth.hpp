// Runs a benchmark body below a given number of real frames, so that stack
// captures and descriptions see a stack of known depth.
#pragma once

#include <benchmark/benchmark.h>

template <class F>
__attribute__((noinline)) void at_depth(int levels, F& body)
{
    if (levels == 0)
        body();
    else
        at_depth(levels - 1, body);
    benchmark::ClobberMemory();  // keeps every level a real frame
}
