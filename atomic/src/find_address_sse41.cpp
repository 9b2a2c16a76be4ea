// Address search with SSE4.1's 64-bit lane compare. Built with -msse4.1 and
// called only once cpuid has reported SSE4.1, so it defines nothing else: an
// inline function emitted here could be picked by the linker for every caller.
#include "find_address_simd.hpp"

#include <smmintrin.h>

namespace kelvo::atomics::detail {

std::size_t find_address_sse41(void const volatile* addr, void const volatile* const* addrs, std::size_t size) noexcept
{
    return find_address_blocks(addr, addrs, size,
                               [](__m128i needle, __m128i pair) { return _mm_cmpeq_epi64(needle, pair); });
}

}  // namespace kelvo::atomics::detail
