// Environment functions: the platform's own, with its thread-safety and no
// more; the environment already holds UTF-8 here.
#include "kelvo/talvor/cstdlib.hpp"

#include <stdlib.h>

namespace kelvo::talvor {

int setenv(char const* key, char const* value, int overwrite)
{
    return ::setenv(key, value, overwrite);
}

int unsetenv(char const* key)
{
    return ::unsetenv(key);
}

int putenv(char* string)
{
    return ::putenv(string);
}

}  // namespace kelvo::talvor
