#!/usr/bin/env python3
"""Writes math/include/kelvo/math/factorials.hpp: n! for n = 0 ... 170, each
correctly rounded (to nearest, ties to even) to double and to the x87 64-bit
significand, as exact hexadecimal literals. Run from the repository root."""
import argparse
import math
import pathlib

COUNT = 171


def round_to_bits(n, bits):
    """(significand, exponent) with n ~ significand * 2**exponent, the
    significand having exactly `bits` bits, rounded to nearest, ties to even."""
    shift = max(n.bit_length() - bits, 0)
    significand, remainder = divmod(n, 1 << shift)
    half = 1 << (shift - 1) if shift else 0
    if shift and (remainder > half or (remainder == half and significand & 1)):
        significand += 1
        if significand.bit_length() > bits:
            significand >>= 1
            shift += 1
    return significand << (bits - significand.bit_length()), shift - (bits - significand.bit_length())


def hex_literal(n, bits, suffix):
    significand, exponent = round_to_bits(n, bits)
    fraction = significand - (1 << (bits - 1))
    # Pad the fraction to whole hexadecimal digits.
    pad = (-(bits - 1)) % 4
    digits = (bits - 1 + pad) // 4
    return f"0x1.{fraction << pad:0{digits}x}p{exponent + bits - 1:+d}{suffix}"


def table(type_name, bits, suffix):
    lines = [f"    static constexpr {type_name} factorials[{COUNT}] = {{"]
    for n in range(COUNT):
        lines.append(f"        {hex_literal(math.factorial(n), bits, suffix)},  // {n}!")
    lines.append("    };")
    return "\n".join(lines)


def main():
    argparse.ArgumentParser(description=__doc__).parse_args()
    # The double rounding must agree with Python's own correctly rounded conversion.
    for n in range(COUNT):
        assert float.fromhex(hex_literal(math.factorial(n), 53, "")) == float(math.factorial(n))
    text = f"""\
// n! for n = 0 ... 170, correctly rounded to each evaluation type. Generated
// by scripts/gen_factorials.py from exact integers; do not edit by hand.
#pragma once

namespace kelvo::math {{

// The second argument says the table needs no range check: callers index it
// only below 170.
template <class T, bool Unchecked = true>
struct unchecked_factorial_data;

template <>
struct unchecked_factorial_data<double, true> {{
{table("double", 53, "")}
}};

template <>
struct unchecked_factorial_data<long double, true> {{
{table("long double", 64, "L")}
}};

}}  // namespace kelvo::math
"""
    out = pathlib.Path("math/include/kelvo/math/factorials.hpp")
    out.write_text(text)


if __name__ == "__main__":
    main()
