// Tour sections: a crash report, written by the crash handler of a child that
// crashes and described by kelvo-stacktrace in a new process, as an operator
// would after the service died; and a caught exception with the stack of its
// throw.
#include "tour.hpp"

#include <kelvo/stacktrace/crash_report.hpp>
#include <kelvo/stacktrace/stacktrace.hpp>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace st = kelvo::stacktrace;

namespace crash_report {

int* volatile g_bad_pointer = reinterpret_cast<int*>(std::uintptr_t(16));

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

// What the tool prints for the report, read from its standard output.
std::string run_tool(std::string const& report)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return std::string();
    pid_t const tool = ::fork();
    if (tool == 0) {
        ::dup2(ends[1], 1);
        ::execl(KELVO_STACKTRACE_TOOL, "kelvo-stacktrace", report.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(ends[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    ::close(ends[0]);
    if (tool != -1)
        ::waitpid(tool, nullptr, 0);
    return text;
}

void run(std::ostream& out)
{
    char directory[] = "/tmp/kelvo_tour_crash_XXXXXX";
    if (::mkdtemp(directory) == nullptr) {
        out << "  cannot create a directory for the report\n";
        return;
    }
    pid_t const child = ::fork();
    if (child == 0) {
        rlimit const no_core = {0, 0};  // a tour leaves no core file behind
        ::setrlimit(RLIMIT_CORE, &no_core);
        // The one call a service makes at start-up.
        st::install_crash_handler(directory);
        serve();
        _exit(2);
    }
    int status = 0;
    if (child == -1 || ::waitpid(child, &status, 0) != child || !WIFSIGNALED(status)) {
        out << "  the child did not crash\n";
        std::filesystem::remove_all(directory);
        return;
    }
    out << "child died by signal " << WTERMSIG(status) << " (SIGSEGV is " << SIGSEGV
        << "), as without a handler; it left\n";
    for (auto const& entry : std::filesystem::directory_iterator(directory)) {
        out << "  " << entry.path().filename().string() << ", and `kelvo-stacktrace` on it says:\n"
            << run_tool(entry.path().string());
    }
    std::filesystem::remove_all(directory);
}

}  // namespace crash_report

namespace config_loader {

bool volatile g_settings_empty = true;

__attribute__((noinline)) void read_setting(char const* name)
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
    } catch (std::exception const& e) {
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
