// String-free door to kelvo's frame listing for code built with the other
// string representation.
#pragma once

#include <cstddef>

// The length of the numbered listing of `count` addresses.
std::size_t describe_frames_kelvo(const void* const* addresses, std::size_t count);
