// Opening files by wide names: both strings are converted to UTF-8 without
// touching the heap when they are short, and nothing leaks if memory runs out.
// A name is opened only when its UTF-8 form stands for it alone.
#include "kelvo/talvor/cstdio.hpp"

#include "utf8_stack_buffer.hpp"

#include <cerrno>

namespace kelvo::talvor::detail {

namespace {

// Every value has a UTF-8 form of its own. A name with one that has none
// would open the file named with U+FFFD in its place, which other such names
// share: refusing it keeps one from overwriting another.
bool converts_exactly(wchar_t const* s) noexcept
{
    for (; *s; ++s)
        if (!utf::is_valid_code_point(static_cast<utf::code_point>(*s)))
            return false;
    return true;
}

}  // namespace

std::FILE* wfopen(wchar_t const* file_name, wchar_t const* mode)
{
    if (file_name && !converts_exactly(file_name)) {
        errno = EILSEQ;
        return nullptr;
    }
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
