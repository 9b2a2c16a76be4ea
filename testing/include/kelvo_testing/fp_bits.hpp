// Bit-level views of the floating types, for tests that compare by encoding
// (signs of zero, NaN payloads, non-canonical long double encodings).
#pragma once

#include <cstdint>
#include <cstring>
#include <iomanip>
#include <ostream>

namespace kelvo_testing {

// The 80-bit x87 format: 64-bit significand with explicit integer bit, then
// sign and 15-bit exponent.
struct ld_bits {
    std::uint64_t significand;
    std::uint16_t sign_exponent;
    friend bool operator==(ld_bits a, ld_bits b)
    {
        return a.significand == b.significand && a.sign_exponent == b.sign_exponent;
    }
    friend bool operator!=(ld_bits a, ld_bits b) { return !(a == b); }
    friend std::ostream& operator<<(std::ostream& os, ld_bits b)
    {
        auto flags = os.flags();
        os << std::hex << "{se=0x" << b.sign_exponent << " sig=0x" << b.significand << "}";
        os.flags(flags);
        return os;
    }
};

inline std::uint32_t bits(float x)
{
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline std::uint64_t bits(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline ld_bits bits(long double x)
{
    ld_bits b;
    std::memcpy(&b.significand, &x, 8);
    std::memcpy(&b.sign_exponent, reinterpret_cast<char const*>(&x) + 8, 2);
    return b;
}

inline float float_from_bits(std::uint32_t b)
{
    float x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

inline double double_from_bits(std::uint64_t b)
{
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// Any 80-bit pattern, canonical or not (the six padding bytes are zero).
inline long double long_double_from_bits(std::uint16_t sign_exponent, std::uint64_t significand)
{
    long double x = 0;
    std::memset(&x, 0, sizeof x);
    std::memcpy(&x, &significand, 8);
    std::memcpy(reinterpret_cast<char*>(&x) + 8, &sign_exponent, 2);
    return x;
}

}  // namespace kelvo_testing
