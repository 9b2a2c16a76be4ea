// The crash handler and kelvo-stacktrace as a service and its operator meet
// them: a child crashes and dies by its signal, and a new process describes
// the report it left.
#include "crash_report_builder.hpp"
#include <kelvo_testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct run_result {
    int status = -1;  // as waitpid reports it
    pid_t pid = -1;
    std::string out;
    std::string err;
};

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a program with its output in files of `dir`, as a shell would, in
// `working_directory` when one is given.
run_result run(const kelvo_testing::temp_dir& dir, std::vector<std::string> args,
               const std::string& working_directory = "")
{
    std::string const out = dir.file("stdout"), err = dir.file("stderr");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    run_result result;
    pid_t const child = ::fork();
    if (child == 0) {
        int const out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int const err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        if (!working_directory.empty() && ::chdir(working_directory.c_str()) != 0)
            _exit(126);
        // The sanitizer's own fault handler would end the child before ours
        // could re-raise; the crash handler chains to whatever was there.
        ::setenv("ASAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_abort=0", 1);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    result.pid = child;
    if (child == -1)
        return result;
    // A child that hangs is killed after a minute, and fails its test.
    pid_t waited = 0;
    for (int i = 0; i < 600 && waited == 0; ++i) {
        waited = ::waitpid(child, &result.status, WNOHANG);
        if (waited == 0)
            ::usleep(100 * 1000);
    }
    if (waited == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &result.status, 0);
    }
    if (waited != child)
        return result;
    result.out = read_file(out);
    result.err = read_file(err);
    return result;
}

// The line of the child's source that holds `marker`.
std::size_t line_of(const char* marker)
{
    std::ifstream in(KELVO_CRASH_CHILD_SOURCE);
    std::string line;
    for (std::size_t n = 1; std::getline(in, line); ++n)
        if (line.find(marker) != std::string::npos)
            return n;
    return 0;
}

std::string describe_status(int status)
{
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
}

// Whether the child died of `signal_number`, with what it said if not.
testing::AssertionResult died_of(const run_result& result, int signal_number)
{
    if (WIFSIGNALED(result.status) && WTERMSIG(result.status) == signal_number)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << describe_status(result.status) << " " << result.err;
}

std::vector<std::string> file_names(const std::string& directory)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (auto const& entry : std::filesystem::directory_iterator(directory, ignored))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(CrashHandler, ChildDiesByItsSignalAndTheToolNamesTheCrashSite)
{
    struct {
        const char* child;  // built with the C++11 string, or the copy-on-write one
        const char* mode;
        int signal_number;
        const char* crashing_function;
        const char* marker;  // on the crashing line; null: innermost frame, any line
    } const cases[] = {
        {KELVO_CRASH_CHILD, "segv", SIGSEGV, "crash_child::store_through_bad_pointer()", "// the crash"},
        {KELVO_CRASH_CHILD_COW, "segv", SIGSEGV, "crash_child::store_through_bad_pointer()", "// the crash"},
        {KELVO_CRASH_CHILD, "abort", SIGABRT, "crash_child::call_abort()", "std::abort();"},
        {KELVO_CRASH_CHILD, "overflow", SIGSEGV, "crash_child::recurse(int)", nullptr},
        {KELVO_CRASH_CHILD, "bus", SIGBUS, "crash_child::read_past_the_end_of_a_mapped_file()", "// the bus error"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.child) + " " + c.mode);
        kelvo_testing::temp_dir dir;
        ASSERT_TRUE(dir.ok());
        std::string const report = dir.file("child.crash");

        ASSERT_TRUE(died_of(run(dir, {c.child, report, c.mode}), c.signal_number));

        run_result const described = run(dir, {KELVO_STACKTRACE_TOOL, report});
        ASSERT_TRUE(WIFEXITED(described.status) && WEXITSTATUS(described.status) == 0)
            << describe_status(described.status) << described.err;
        std::string const& text = described.out;
        EXPECT_NE(text.find("signal " + std::to_string(c.signal_number)), std::string::npos) << text;
        EXPECT_EQ(text.find("incomplete"), std::string::npos) << text;
        if (c.marker == nullptr) {  // the deepest of many frames, on the alternate stack
            EXPECT_NE(text.find("\n 0# " + std::string(c.crashing_function) + " at "), std::string::npos) << text;
            EXPECT_NE(text.find("\n255# "), std::string::npos) << "the report keeps 256 frames";
            continue;
        }
        std::string const site = std::string(c.crashing_function) + " at " + KELVO_CRASH_CHILD_SOURCE + ":" +
                                 std::to_string(line_of(c.marker)) + "\n";
        EXPECT_NE(text.find(site), std::string::npos) << "want " << site << text;
        EXPECT_NE(text.find("# crash_child_lib_call at "), std::string::npos) << text;
        EXPECT_NE(text.find("crash_child_lib.cpp:"), std::string::npos) << text;
        if (c.signal_number == SIGSEGV) {  // the handler's own frames are left out
            EXPECT_EQ(text.find(" 0# " + site), text.find('\n') + 1) << text;
        }
    }
}

TEST(CrashHandler, NamesTheFileInADirectoryAndChainsToTheEarlierHandler)
{
    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::string const reports = dir.file("reports");
    std::filesystem::create_directory(reports);
    std::string const marker = dir.file("earlier_handler_ran");

    ASSERT_TRUE(died_of(run(dir, {KELVO_CRASH_CHILD, reports, "segv", "marker=" + marker}), SIGSEGV));
    EXPECT_TRUE(kelvo_testing::exists(marker));

    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(reports))
        names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    std::string const& name = names[0];
    EXPECT_EQ(name.rfind("stacktrace_crash_child.", 0), 0u) << name;
    EXPECT_EQ(name.size() - name.rfind(".crash"), 6u) << name;

    run_result const described = run(dir, {KELVO_STACKTRACE_TOOL, reports + "/" + name});
    EXPECT_NE(described.out.find("crash_child::store_through_bad_pointer() at "), std::string::npos)
        << described.out << described.err;
}

std::vector<std::string> files_in(const std::string& directory)
{
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    return names;
}

// One process, one handler: a call through the other string interface is a
// second call like any, so the later target alone gets the one report.
TEST(CrashHandler, InstalledThroughBothStringInterfacesWritesOneReportAndChainsOnce)
{
    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::string const first = dir.file("first"), second = dir.file("second");
    std::filesystem::create_directory(first);
    std::filesystem::create_directory(second);
    std::string const marker = dir.file("earlier_handler_calls");

    run_result const crashed = run(dir, {KELVO_CRASH_TWO_INTERFACES_CHILD, first, second, marker});
    ASSERT_TRUE(WIFSIGNALED(crashed.status)) << describe_status(crashed.status) << crashed.err;
    EXPECT_EQ(WTERMSIG(crashed.status), SIGABRT);
    EXPECT_EQ(read_file(marker), "x") << "the earlier handler runs once";
    EXPECT_TRUE(files_in(first).empty());
    std::vector<std::string> const reports = files_in(second);
    ASSERT_EQ(reports.size(), 1u);
    run_result const described = run(dir, {KELVO_STACKTRACE_TOOL, second + "/" + reports[0]});
    EXPECT_TRUE(WIFEXITED(described.status) && WEXITSTATUS(described.status) == 0) << described.err;
}

// The unwinder reads the code at each frame's address: at an address in no
// code that is a second fault, and the report was lost.
TEST(CrashHandler, ReportsACallThroughABadPointerFromItsCaller)
{
    std::string const caller = "crash_child::call_dangling_callback() at " + std::string(KELVO_CRASH_CHILD_SOURCE) +
                               ":" + std::to_string(line_of("// the bad call")) + "\n";
    for (const char* mode : {"call_null", "call_unmapped", "call_top", "call_unloaded"}) {
        SCOPED_TRACE(mode);
        kelvo_testing::temp_dir dir;
        ASSERT_TRUE(dir.ok());
        std::string const report = dir.file("child.crash");
        ASSERT_TRUE(died_of(run(dir, {KELVO_CRASH_CHILD, report, mode}), SIGSEGV));

        run_result const described = run(dir, {KELVO_STACKTRACE_TOOL, report});
        ASSERT_TRUE(WIFEXITED(described.status) && WEXITSTATUS(described.status) == 0)
            << describe_status(described.status) << described.err;
        std::string const& text = described.out;
        EXPECT_EQ(text.find("incomplete"), std::string::npos) << text;
        // Frame 0 is the bad address itself, frame 1 the call to it.
        EXPECT_NE(text.find("\n 1# " + caller), std::string::npos) << "want " << caller << text;
        EXPECT_NE(text.find("# crash_child_lib_call at "), std::string::npos) << text;
        EXPECT_EQ(text.find("crash_handler"), std::string::npos) << text;
    }
}

// The walk past a smashed return address faults inside the handler: the
// frames before it are kept and the report says that it is incomplete.
TEST(CrashHandler, KeepsTheFramesBeforeASmashedStack)
{
    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::string const report = dir.file("child.crash");
    ASSERT_TRUE(died_of(run(dir, {KELVO_CRASH_CHILD, report, "smashed_stack"}), SIGSEGV));

    run_result const described = run(dir, {KELVO_STACKTRACE_TOOL, report});
    std::string const& text = described.out;
    std::string const site = "\n 0# crash_child::crash_with_a_smashed_stack() at " +
                             std::string(KELVO_CRASH_CHILD_SOURCE) + ":" +
                             std::to_string(line_of("// the crash on a smashed stack")) + "\n";
    EXPECT_NE(text.find(site), std::string::npos) << "want " << site << text << described.err;
    EXPECT_NE(text.find(", incomplete (the crashed process stopped while writing it)\n"), std::string::npos) << text;
}

// A handler chained after the report cannot keep the process from dying of
// its signal: not by waiting forever (the watchdog ends it after 10 s), not
// by faulting.
TEST(CrashHandler, EndsTheProcessWithItsSignalWhateverAChainedHandlerDoes)
{
    for (const char* earlier : {"earlier=hang", "earlier=fault"}) {
        SCOPED_TRACE(earlier);
        kelvo_testing::temp_dir dir;
        ASSERT_TRUE(dir.ok());
        std::string const report = dir.file("child.crash");
        ASSERT_TRUE(died_of(run(dir, {KELVO_CRASH_CHILD, report, "abort", earlier}), SIGABRT));
        run_result const described = run(dir, {KELVO_STACKTRACE_TOOL, report});
        EXPECT_NE(described.out.find("crash_child::call_abort() at "), std::string::npos)
            << described.out << described.err;
    }
}

// A fault that an earlier handler resolves is none of the crash handler's
// business; one it does not resolve is reported once (see above).
TEST(CrashHandler, LeavesFaultsThatAnEarlierHandlerResolves)
{
    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::string const reports = dir.file("reports");
    std::filesystem::create_directory(reports);
    run_result const ran = run(dir, {KELVO_CRASH_CHILD, reports, "guard_pages"});
    ASSERT_TRUE(WIFEXITED(ran.status)) << describe_status(ran.status) << ran.err;
    EXPECT_EQ(WEXITSTATUS(ran.status), 0);
    EXPECT_TRUE(file_names(reports).empty());
}

TEST(CrashHandler, ReportsIntoTheDirectoryItWasGiven)
{
    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::string const reports = dir.file("reports"), moved = dir.file("moved"), other = dir.file("other");
    struct {
        const char* name;
        std::string target;
        std::string option;
        std::string want_in;  // where the one report must be
    } const cases[] = {
        {"relative, then chdir", "reports", "chdir=/", reports},
        {"its descriptor closed", "reports", "close_descriptors", reports},
        {"renamed and replaced by a symlink", reports, "replace=" + moved + "," + other, moved},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::string const& d : {reports, moved, other}) {
            std::filesystem::remove_all(d);
            std::filesystem::create_directory(d);
        }
        std::filesystem::remove(moved);
        std::filesystem::create_directory(reports);
        ASSERT_TRUE(died_of(run(dir, {KELVO_CRASH_CHILD, c.target, "segv", c.option}, dir.path()), SIGSEGV));
        EXPECT_EQ(file_names(c.want_in).size(), 1u) << c.want_in;
        EXPECT_TRUE(file_names(other).empty());
    }
}

TEST(CrashHandler, CutsTheNameOfALongProgramToFit)
{
    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::string const program = dir.file(std::string(240, 'p'));
    std::filesystem::copy_file(KELVO_CRASH_CHILD, program);
    ::chmod(program.c_str(), 0700);
    std::string const reports = dir.file("reports");
    std::filesystem::create_directory(reports);

    run_result const crashed = run(dir, {program, reports, "segv"});
    ASSERT_TRUE(died_of(crashed, SIGSEGV));
    std::vector<std::string> const names = file_names(reports);
    ASSERT_EQ(names.size(), 1u);
    std::string const& name = names[0];
    EXPECT_LE(name.size(), std::size_t(NAME_MAX));
    EXPECT_EQ(name.rfind(std::string(200, 'p'), 0), 0u) << name;
    EXPECT_NE(name.find("." + std::to_string(crashed.pid) + "."), std::string::npos) << name;
    EXPECT_EQ(name.size() - name.rfind(".crash"), 6u) << name;
    run_result const described = run(dir, {KELVO_STACKTRACE_TOOL, reports + "/" + name});
    EXPECT_NE(described.out.find("crash_child::store_through_bad_pointer() at "), std::string::npos)
        << described.out << described.err;
}

// Module paths are bytes in whatever encoding the crashed system used; JSON
// is UTF-8.
TEST(CrashTool, JsonReplacesBytesThatAreNoUtf8)
{
    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    struct {
        const char* path;
        const char* want;
    } const cases[] = {
        {"/opt/caf\xE9/lib.so", "/opt/caf\xEF\xBF\xBD/lib.so"},                 // Latin-1
        {"/opt/caf\xC3\xA9/lib.so", "/opt/caf\xC3\xA9/lib.so"},                 // UTF-8 stays
        {"/opt/\xC0\xAF/\xED\xA0\x80/lib.so", "/opt/\xEF\xBF\xBD\xEF\xBF\xBD/"  // overlong, surrogate
                                              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD/lib.so"},
        {"/opt/cut\xE2\x82", "/opt/cut\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a sequence cut at the end
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.want);
        stacktrace_test::crash_report_builder builder;
        builder.frames({0x401010});
        builder.module(0x400000, 0x402000, 0x400000, c.path);
        std::string const report = dir.file("latin1.crash");
        std::ofstream(report, std::ios::binary | std::ios::trunc) << builder.finish();

        run_result const described = run(dir, {KELVO_STACKTRACE_TOOL, "--json", report});
        ASSERT_TRUE(WIFEXITED(described.status) && WEXITSTATUS(described.status) == 0) << described.err;
        EXPECT_NE(described.out.find(std::string("\"module\":\"") + c.want), std::string::npos) << described.out;
        EXPECT_NE(described.out.find("\"complete\":true"), std::string::npos) << described.out;
    }
}

TEST(CrashTool, JsonCarriesTheFramesWithTheirSourceLines)
{
    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::string const report = dir.file("child.crash");
    ASSERT_TRUE(died_of(run(dir, {KELVO_CRASH_CHILD, report, "segv"}), SIGSEGV));

    run_result const described = run(dir, {KELVO_STACKTRACE_TOOL, "--json", report});
    ASSERT_TRUE(WIFEXITED(described.status) && WEXITSTATUS(described.status) == 0) << described.err;
    std::string const& json = described.out;
    EXPECT_EQ(json.rfind("{\"report\":\"" + report + "\",\"pid\":", 0), 0u) << json;
    EXPECT_NE(json.find(",\"signal\":11,\"fault_address\":\"0x10\","), std::string::npos) << json;
    std::string const frame = "\"function\":\"crash_child::store_through_bad_pointer()\",\"file\":\"" +
                              std::string(KELVO_CRASH_CHILD_SOURCE) +
                              "\",\"line\":" + std::to_string(line_of("// the crash")) + "}";
    EXPECT_NE(json.find("{\"index\":0,"), std::string::npos) << json;
    EXPECT_NE(json.find(frame), std::string::npos) << json;
    EXPECT_EQ(json.back(), '\n');
    EXPECT_EQ(json.find('\n'), json.size() - 1) << "one line a report";
}

TEST(CrashTool, ReportsEveryUnreadableFileAndFailsWhileStillPrintingTheGoodOnes)
{
    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::string const good = dir.file("good.crash");
    std::string const foreign = dir.file("foreign.crash");
    std::ofstream(foreign) << "not a report at all\n";
    ASSERT_TRUE(died_of(run(dir, {KELVO_CRASH_CHILD, good, "segv"}), SIGSEGV));

    run_result const described = run(dir, {KELVO_STACKTRACE_TOOL, foreign, good, dir.file("missing.crash")});
    ASSERT_TRUE(WIFEXITED(described.status)) << describe_status(described.status);
    EXPECT_EQ(WEXITSTATUS(described.status), 1);
    EXPECT_NE(described.out.find("crash_child::store_through_bad_pointer() at "), std::string::npos) << described.out;
    EXPECT_NE(described.err.find(foreign + ": not a crash report"), std::string::npos) << described.err;
    EXPECT_NE(described.err.find("missing.crash: cannot open"), std::string::npos) << described.err;

    run_result const no_arguments = run(dir, {KELVO_STACKTRACE_TOOL});
    ASSERT_TRUE(WIFEXITED(no_arguments.status));
    EXPECT_EQ(WEXITSTATUS(no_arguments.status), 2);
    EXPECT_NE(no_arguments.err.find("usage: kelvo-stacktrace [--json] REPORT..."), std::string::npos);
}

}  // namespace
