// Arguments for the math benchmarks: the same values for kelvo and the peer,
// spread over the range where the function is usually called.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

template <class T>
std::vector<T> arguments(double lo, double hi, std::uint64_t seed = 11)
{
    std::mt19937_64 engine(seed);
    std::uniform_real_distribution<double> dist(lo, hi);
    std::vector<T> v(1024);
    for (T& x : v)
        x = T(dist(engine));
    return v;
}
