// A module built with the copy-on-write string that installs the crash handler,
// for a program built with the C++11 string to load beside its own call.
#pragma once

extern "C" __attribute__((visibility("default"))) bool crash_cow_installer_install(char const* target);
