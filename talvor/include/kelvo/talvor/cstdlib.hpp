// Environment functions with the platform's contracts: same arguments, result
// and errno, and no lock of their own around the environment.
#pragma once

#include "kelvo/talvor/config.hpp"

namespace kelvo::talvor {

// @{
// setenv, unsetenv and putenv of the platform.
KELVO_TALVOR_DECL int setenv(char const* key, char const* value, int overwrite);
KELVO_TALVOR_DECL int unsetenv(char const* key);
// The string itself becomes part of the environment: it must outlive its use there.
KELVO_TALVOR_DECL int putenv(char* string);
// @}

}  // namespace kelvo::talvor
