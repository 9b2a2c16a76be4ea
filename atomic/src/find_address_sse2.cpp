// Address search for processors with SSE2 but not SSE4.1: SSE2 has no 64-bit
// compare, so an entry matches when both its 32-bit halves do.
#include "find_address_simd.hpp"

namespace kelvo::atomics::detail {

std::size_t find_address_sse2(void const volatile* addr, void const volatile* const* addrs, std::size_t size) noexcept
{
    return find_address_blocks(addr, addrs, size, [](__m128i needle, __m128i pair) {
        __m128i const halves = _mm_cmpeq_epi32(needle, pair);
        // Swap the halves within each 64-bit lane and and them together.
        return _mm_and_si128(halves, _mm_shuffle_epi32(halves, _MM_SHUFFLE(2, 3, 0, 1)));
    });
}

}  // namespace kelvo::atomics::detail
