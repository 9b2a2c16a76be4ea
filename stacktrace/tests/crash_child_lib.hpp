// A shared library of the crash child's own, so that its crash passes
// through a frame in a module other than the program.
#pragma once

extern "C" __attribute__((visibility("default"))) void crash_child_lib_call(void (*crash)());
