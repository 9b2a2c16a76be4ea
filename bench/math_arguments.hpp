// Arguments for the math benchmarks: the same values for kelvo and the peer,
// spread over the range where the function is usually called.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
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

// Floats drawn uniformly from the encodings whose result under the peer f is
// a normal float: the whole range of a function as every input counts once.
template <class F>
std::vector<float> normal_result_encodings(F f, std::uint64_t seed = 11)
{
    std::mt19937 engine(seed);
    std::vector<float> v;
    while (v.size() < 1024) {
        std::uint32_t const bits = engine();
        float x;
        std::memcpy(&x, &bits, sizeof x);
        if (std::isnormal(f(x)))
            v.push_back(x);
    }
    return v;
}
