// Files opened by UTF-8 or wide names, and 64-bit file positions. Narrow
// names go to the platform unchanged: on Linux a file name is its UTF-8 bytes.
#pragma once

#include "kelvo/talvor/config.hpp"

#include <cstdint>
#include <cstdio>
#include <ios>

namespace kelvo::talvor {

namespace detail {

// Converts both strings to UTF-8 and calls fopen. A failed open is a null
// result with errno as fopen set it; running out of memory throws bad_alloc.
// A name holding a surrogate or a value above U+10FFFF, which has no UTF-8
// form, is refused before anything is opened: null with errno EILSEQ.
KELVO_TALVOR_DECL std::FILE* wfopen(wchar_t const* file_name, wchar_t const* mode);

// ftello64 as a stream position with the initial conversion state; -1 on failure.
KELVO_TALVOR_DECL std::streampos ftell(std::FILE* file);

// fseeko64, its result and errno passed back unchanged.
KELVO_TALVOR_DECL int fseek(std::FILE* file, std::int64_t offset, int origin);

}  // namespace detail

// @{
// fopen of the platform for a narrow name, taken as it is; a wide name and
// mode are converted to UTF-8 first, and a name holding a value that has no
// UTF-8 form is refused: null, with errno EILSEQ.
inline std::FILE* fopen(char const* file_name, char const* mode)
{
    return std::fopen(file_name, mode);
}

inline std::FILE* fopen(wchar_t const* file_name, wchar_t const* mode)
{
    return detail::wfopen(file_name, mode);
}
// @}

}  // namespace kelvo::talvor
