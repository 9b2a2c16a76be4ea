// The describing half of the stack-trace benchmark, built with the libraries'
// copy-on-write strings; its interface passes no string.
#include "stacktrace_bench_describe.hpp"

#include <kelvo/stacktrace/detail/listing.hpp>
#include <kelvo/stacktrace/frame.hpp>

std::size_t describe_frames_kelvo(const void* const* addresses, std::size_t count)
{
    // A frame array is an address array.
    return kelvo::stacktrace::detail::to_string(reinterpret_cast<const kelvo::stacktrace::frame*>(addresses), count)
        .size();
}
