// A program built with the C++11 string whose copy-on-write module installs
// the crash handler first and whose own code installs it again, each with a
// target of its own, then aborts once: crash_two_interfaces_child FIRST SECOND
// MARKER. A handler installed before both appends a byte to MARKER.
#include "crash_cow_installer.hpp"

#include <kelvo/stacktrace/crash_report.hpp>

#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

char const* g_marker = nullptr;

void earlier_handler(int)
{
    int const fd = ::open(g_marker, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd != -1) {
        ssize_t const written = ::write(fd, "x", 1);
        static_cast<void>(written);
        ::close(fd);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    rlimit const no_core = {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    g_marker = argv[3];
    struct sigaction action = {};
    action.sa_handler = earlier_handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGABRT, &action, nullptr);
    if (!crash_cow_installer_install(argv[1]) || !kelvo::stacktrace::install_crash_handler(argv[2]))
        return 3;
    std::abort();
}
