// The raw dump where it is meant to run: a child's SIGSEGV handler dumps its
// stack and exits; the parent, with the same layout after fork, names the frames.
#include <kelvo/stacktrace/detail/capture.hpp>
#include <kelvo/stacktrace/stacktrace.hpp>
#include <kelvo_testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace st = kelvo::stacktrace;

namespace crash_probe {

char const* g_dump_path = nullptr;

// A store to address 16: a real fault, and no null pointer for the
// undefined-behaviour sanitizer to stop at first.
int* volatile g_bad_pointer = reinterpret_cast<int*>(std::uintptr_t(16));

// External and exported by the test program, so that dladdr can name it.
KELVO_STACKTRACE_NOINLINE void faulting_function()
{
    *g_bad_pointer = 42;
    asm volatile("" ::: "memory");
}

void dump_and_exit(int)
{
    void const* frames[128];
    std::size_t const n = st::detail::this_thread_frames::collect(frames, 128, 0);
    _exit(st::detail::dump(g_dump_path, frames, n) == n && n > 0 ? 0 : 3);
}

}  // namespace crash_probe

namespace {

TEST(CrashHandler, DumpsTheFaultingStackForTheParentToDescribe)
{
    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::string const path = dir.file("crash.bin");
    crash_probe::g_dump_path = path.c_str();

    pid_t const child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        struct sigaction action = {};
        action.sa_handler = crash_probe::dump_and_exit;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGSEGV, &action, nullptr);
        crash_probe::faulting_function();
        _exit(2);  // the store did not fault
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    ASSERT_EQ(WEXITSTATUS(status), 0);

    st::stacktrace const trace = st::stacktrace::from_dump(path.c_str());
    ASSERT_GT(trace.size(), 2u);
    EXPECT_EQ(trace[0].name(), "crash_probe::dump_and_exit(int)");
    bool found = false;
    for (st::frame const& f : trace)
        found = found || f.name() == "crash_probe::faulting_function()";
    EXPECT_TRUE(found) << st::to_string(trace);
    EXPECT_NE(st::to_string(trace).find("# crash_probe::faulting_function() in "), std::string::npos);
}

}  // namespace
