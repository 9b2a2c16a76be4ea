// Stands for a second C++ runtime loaded in the process: it defines the
// reference-count entry point that only the other runtime's layout has,
// while the exceptions still come from the program's own runtime.
extern "C" __attribute__((visibility("default"))) void __cxa_increment_exception_refcount(void*) noexcept {}

// Called by the test, so that the program keeps this module among its needed ones.
extern "C" __attribute__((visibility("default"))) bool foreign_runtime_loaded() noexcept
{
    return true;
}
