// Opening files by wide names: both strings are converted to UTF-8 without
// touching the heap when they are short, and nothing leaks if memory runs out.
#include "kelvo/talvor/cstdio.hpp"

#include "utf8_stack_buffer.hpp"

#include <cerrno>

namespace kelvo::talvor::detail {

std::FILE* wfopen(wchar_t const* file_name, wchar_t const* mode)
{
    utf8_stack_buffer<256> const name(file_name);
    utf8_stack_buffer<16> const converted_mode(mode);
    // The C library dereferences a null mode; refuse it as an invalid argument.
    if (!name.c_str() || !converted_mode.c_str()) {
        errno = EINVAL;
        return nullptr;
    }
    return std::fopen(name.c_str(), converted_mode.c_str());
}

}  // namespace kelvo::talvor::detail
