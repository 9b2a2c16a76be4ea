/*
 * Passes the path to the library's install_crash_handler and returns its result.
 */
#include "crash_cow_installer.hpp"

#include <kelvo/stacktrace/crash_report.hpp>

bool crash_cow_installer_install(char const* target)
{
    return kelvo::stacktrace::install_crash_handler(target);
}
