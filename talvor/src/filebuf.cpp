// 64-bit file positions for the library's file streams: the platform calls
// with their results and errno passed back unchanged.
#include "kelvo/talvor/cstdio.hpp"

#include <stdio.h>

namespace kelvo::talvor::detail {

std::streampos ftell(std::FILE* file)
{
    return std::streampos(static_cast<std::streamoff>(::ftello64(file)));
}

int fseek(std::FILE* file, std::int64_t offset, int origin)
{
    return ::fseeko64(file, offset, origin);
}

}  // namespace kelvo::talvor::detail
