// Hides a value from the optimiser, so that an expected value calls the
// platform's functions at run time as the library does, instead of being
// folded at compile time with different rounding.
#pragma once

namespace kelvo_testing {

template <class T>
T opaque(T x)
{
    volatile T v = x;
    return v;
}

}  // namespace kelvo_testing
