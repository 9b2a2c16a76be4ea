// copysign on the encodings: only the sign bit of x changes, so NaN payloads
// and every other bit survive.
#pragma once

#include <cstdint>
#include <cstring>

namespace kelvo::math {

template <class T>
inline T copysign_imp(T x, T y) noexcept
{
    // The sign is the top bit of the last byte of the value's representation
    // on this little-endian platform: bit 31 of float, 63 of double, 79 of the
    // x87 format (the padding bytes of long double come after it).
    constexpr std::size_t sign_byte = sizeof(T) == 16 ? 9 : sizeof(T) - 1;
    unsigned char xb[sizeof(T)], yb[sizeof(T)];
    std::memcpy(xb, &x, sizeof(T));
    std::memcpy(yb, &y, sizeof(T));
    xb[sign_byte] = static_cast<unsigned char>((xb[sign_byte] & 0x7f) | (yb[sign_byte] & 0x80));
    T r;
    std::memcpy(&r, xb, sizeof(T));
    return r;
}

}  // namespace kelvo::math
