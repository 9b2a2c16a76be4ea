// A stand-in deliverable for the tests: its own copy of the error-code
// facility, built with hidden symbols and the deliverables' version script.
#include <kelvo/system/error_code.hpp>

extern "C" __attribute__((visibility("default"))) kelvo::system::error_category const* kelvo_probe_system_category()
{
    return &kelvo::system::system_category();
}

extern "C" __attribute__((visibility("default"))) void kelvo_probe_failure(kelvo::system::error_code& ec)
{
    ec.assign(5, kelvo::system::system_category());
}
