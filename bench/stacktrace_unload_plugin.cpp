// A module that the dwarf unload benchmark loads and unloads: one function
// with debugging information, for the back end to read before the unload.
extern "C" __attribute__((visibility("default"), noinline)) int stacktrace_unload_plugin_function(int x)
{
    asm volatile("" : "+r"(x));
    return x + 7;
}
