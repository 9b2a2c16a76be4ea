// Tour sections: a crash report, where a child's SIGSEGV handler dumps the raw
// frames (all it may safely do there) and the parent describes them with
// source lines; and a caught exception with the stack of its throw.
#include "tour.hpp"

#include <kelvo/stacktrace/detail/capture.hpp>
#include <kelvo/stacktrace/stacktrace.hpp>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

namespace st = kelvo::stacktrace;

namespace crash_report {

char g_dump_path[] = "/tmp/kelvo_tour_crash_XXXXXX";
int* volatile g_bad_pointer = reinterpret_cast<int*>(std::uintptr_t(16));

void on_segv(int)
{
    // Inside a signal handler: capture onto the stack and dump with one write.
    const void* frames[64];
    std::size_t const n = st::detail::this_thread_frames::collect(frames, 64, 0);
    _exit(st::detail::dump(g_dump_path, frames, n) == n ? 0 : 1);
}

__attribute__((noinline)) void parse_request()
{
    *g_bad_pointer = 1;  // the bug
    asm volatile("" ::: "memory");
}

__attribute__((noinline)) void serve()
{
    parse_request();
    asm volatile("" ::: "memory");
}

void run(std::ostream& out)
{
    int const fd = ::mkstemp(crash_report::g_dump_path);
    if (fd == -1) {
        out << "  cannot create a file for the dump\n";
        return;
    }
    ::close(fd);

    pid_t const child = ::fork();
    if (child == 0) {
        struct sigaction action = {};
        action.sa_handler = crash_report::on_segv;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGSEGV, &action, nullptr);
        crash_report::serve();
        _exit(2);
    }
    int status = 0;
    if (child == -1 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        out << "  the child did not report its crash\n";
        ::unlink(crash_report::g_dump_path);
        return;
    }

    // Same program, same layout after fork: the child's addresses mean the
    // same here, where describing them may allocate.
    st::stacktrace const trace = st::stacktrace::from_dump(crash_report::g_dump_path);
    ::unlink(crash_report::g_dump_path);
    out << "child crashed; its handler dumped " << trace.size() << " frames (" << 8 * trace.size()
        << " bytes), described by the parent:\n"
        << trace;

    st::stacktrace const here;
    out << "and the parent's own innermost frame: " << here[0] << "\n";
}

}  // namespace crash_report

namespace config_loader {

bool volatile g_settings_empty = true;

__attribute__((noinline)) void read_setting(const char* name)
{
    if (g_settings_empty)
        throw std::out_of_range(name);
}

__attribute__((noinline)) void load()
{
    read_setting("port");
    asm volatile("" ::: "memory");
}

void run(std::ostream& out)
{
    try {
        load();
    } catch (const std::exception& e) {
        // The stack as it was at the throw, long unwound by now.
        st::stacktrace const thrown_at = st::stacktrace::from_current_exception();
        out << "caught out_of_range(\"" << e.what() << "\"), thrown at:\n";
        std::size_t const shown = thrown_at.size() < 3 ? thrown_at.size() : 3;
        out << st::detail::to_string(thrown_at.as_vector().data(), shown);
        if (shown < thrown_at.size())
            out << "   ... " << thrown_at.size() - shown << " outer frames\n";
    }
}

}  // namespace config_loader

namespace {

tour::section const stacktrace_section(50, "stacktrace: a crash report from a signal handler", crash_report::run);
tour::section const exception_section(51, "stacktrace: where a caught exception was thrown", config_loader::run);

}  // namespace
