// A module the crash child loads and unloads, then calls into.
extern "C" __attribute__((visibility("default"))) int crash_child_plugin_function()
{
    return 42;
}
