// The crash handler and kelvo-stacktrace as a service and its operator meet
// them: a child crashes and dies by its signal, and a new process describes
// the report it left.
#include <kelvo_testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct run_result {
    int status = -1;  // as waitpid reports it
    std::string out;
    std::string err;
};

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a program with its output in files of `dir`, as a shell would.
run_result run(const kelvo_testing::temp_dir& dir, std::vector<std::string> args)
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
        // The sanitizer's own fault handler would end the child before ours
        // could re-raise; the crash handler chains to whatever was there.
        ::setenv("ASAN_OPTIONS", "handle_segv=0:handle_abort=0", 1);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    if (child == -1 || ::waitpid(child, &result.status, 0) != child)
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
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.child) + " " + c.mode);
        kelvo_testing::temp_dir dir;
        ASSERT_TRUE(dir.ok());
        std::string const report = dir.file("child.crash");

        run_result const crashed = run(dir, {c.child, report, c.mode});
        ASSERT_TRUE(WIFSIGNALED(crashed.status)) << describe_status(crashed.status) << crashed.err;
        EXPECT_EQ(WTERMSIG(crashed.status), c.signal_number);

        run_result const described = run(dir, {KELVO_STACKTRACE_TOOL, report});
        ASSERT_TRUE(WIFEXITED(described.status) && WEXITSTATUS(described.status) == 0)
            << describe_status(described.status) << described.err;
        std::string const& text = described.out;
        EXPECT_NE(text.find("signal " + std::to_string(c.signal_number)), std::string::npos) << text;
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

    run_result const crashed = run(dir, {KELVO_CRASH_CHILD, reports, "segv", marker});
    ASSERT_TRUE(WIFSIGNALED(crashed.status)) << describe_status(crashed.status) << crashed.err;
    EXPECT_EQ(WTERMSIG(crashed.status), SIGSEGV);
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

TEST(CrashTool, JsonCarriesTheFramesWithTheirSourceLines)
{
    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::string const report = dir.file("child.crash");
    run_result const crashed = run(dir, {KELVO_CRASH_CHILD, report, "segv"});
    ASSERT_TRUE(WIFSIGNALED(crashed.status)) << describe_status(crashed.status) << crashed.err;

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
    run_result const crashed = run(dir, {KELVO_CRASH_CHILD, good, "segv"});
    ASSERT_TRUE(WIFSIGNALED(crashed.status)) << describe_status(crashed.status) << crashed.err;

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
