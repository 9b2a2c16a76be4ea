// The block walk shared by the two vectorised address searches; each source
// instantiates it with its own lane compare, built for its instruction set.
#pragma once

#include "lock_pool_internals.hpp"

#include <emmintrin.h>

namespace kelvo::atomics::detail {

// Compares the 2 * n entries from addrs against needle and returns one bit per
// entry, lowest entry in the lowest bit. equal64 gives all-ones 64-bit lanes
// where an entry equals the needle.
template <int n, class Equal64>
inline unsigned block_mask(__m128i needle, void const volatile* const* addrs, Equal64 equal64) noexcept
{
    unsigned mask = 0;
    for (int k = 0; k < n; ++k) {
        __m128i const pair = _mm_load_si128(reinterpret_cast<__m128i const*>(addrs) + k);
        mask |= unsigned(_mm_movemask_pd(_mm_castsi128_pd(equal64(needle, pair)))) << (2 * k);
    }
    return mask;
}

// Below 12 entries a plain loop is as fast. Otherwise the array is walked in
// blocks of 16, then at most one of 8, 4 and 2, up to size rounded up to even:
// the list keeps that entry readable and null, so a miss may return it.
template <class Equal64>
inline std::size_t find_address_blocks(void const volatile* addr, void const volatile* const* addrs, std::size_t size,
                                       Equal64 equal64) noexcept
{
    if (size < 12)
        return find_address_generic(addr, addrs, size);
    __m128i const needle = _mm_set1_epi64x(static_cast<long long>(reinterpret_cast<std::uintptr_t>(addr)));
    std::size_t const end = (size + 1) & ~std::size_t(1);
    std::size_t i = 0;
    for (; i + 16 <= end; i += 16)
        if (unsigned const mask = block_mask<8>(needle, addrs + i, equal64))
            return i + __builtin_ctz(mask);
    if (i + 8 <= end) {
        if (unsigned const mask = block_mask<4>(needle, addrs + i, equal64))
            return i + __builtin_ctz(mask);
        i += 8;
    }
    if (i + 4 <= end) {
        if (unsigned const mask = block_mask<2>(needle, addrs + i, equal64))
            return i + __builtin_ctz(mask);
        i += 4;
    }
    if (i + 2 <= end) {
        if (unsigned const mask = block_mask<1>(needle, addrs + i, equal64))
            return i + __builtin_ctz(mask);
        i += 2;
    }
    return i;
}

}  // namespace kelvo::atomics::detail
