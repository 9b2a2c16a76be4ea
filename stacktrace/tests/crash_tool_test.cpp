// The crash handler and kelvo-stacktrace as a service and its operator meet
// them: a child crashes and dies by its signal, and a new process describes
// the report it left.
#include "crash_report_builder.hpp"
#include <kelvo_testing/temp_dir.hpp>

#include "debuginfod_listener.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Keeps the defaults when fork fails. A status of -1 satisfies neither WIFEXITED nor WIFSIGNALED
// on Linux, so a run that did not start passes for neither an exit nor a death by signal. `out`
// and `err` are filled just for a child that ended by itself within the time limit of `run`.
struct run_result {
    int status = -1;  // as waitpid reports it
    pid_t pid = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, the same as an empty file. Binary mode keeps
// the bytes as they are, which the tests of encodings and of exact line ends depend on.
std::string read_file(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a program with its output in files of `dir`, as a shell would, in
// `working_directory` when one is given.
run_result run(kelvo_testing::temp_dir const& dir, std::vector<std::string> args,
               std::string const& working_directory = "")
{
    // The two names are the same for each run in `dir`, so a later run overwrites the output of an
    // earlier one. That is why the text is read into the result before returning, and why two runs
    // must not share a directory at the same time.
    std::string const out = dir.file("stdout"), err = dir.file("stderr");
    // The pointers lead into the strings of `args`, which is taken by value so that they are
    // writable, as execv wants them. `args` must not change from here until the child has called
    // execv.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    run_result result;
    pid_t const child = ::fork();
    if (child == 0) {
        // Opened before the change of directory, so that `working_directory` has no influence on
        // where the output goes. O_TRUNC drops what an earlier run in the same directory left.
        int const out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int const err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        // The exit codes follow the shell: 126 when the child could not be set up, 127 when the
        // program could not be executed. Either one fails a test that waits for a signal or for
        // exit 0.
        if (!working_directory.empty() && ::chdir(working_directory.c_str()) != 0)
            _exit(126);
        // The sanitizer's own fault handler would end the child before ours
        // could re-raise; the crash handler chains to whatever was there.
        ::setenv("ASAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0", 1);
        ::execv(argv[0], argv.data());
        // _exit rather than exit: the child is a copy of the test process, and exit would flush
        // its copied stdio buffers and run its exit handlers a second time.
        _exit(127);
    }
    result.pid = child;
    if (child == -1)
        return result;
    // A child that hangs is killed after a minute, and fails its test.
    pid_t waited = 0;
    // 600 rounds of 100 ms make the minute. With WNOHANG, waitpid gives 0 while the child still
    // runs, its pid once it has ended, and -1 on an error; the last two both end the loop.
    for (int i = 0; i < 600 && waited == 0; ++i) {
        waited = ::waitpid(child, &result.status, WNOHANG);
        if (waited == 0)
            ::usleep(100 * 1000);
    }
    // `waited` stays 0 here even though the child is reaped, so the next check returns without the
    // output. The status then says SIGKILL, which `died_of` reports as "signal 9" when a test
    // expected another signal.
    if (waited == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &result.status, 0);
    }
    // Reached with 0 after a kill and with -1 after a failed waitpid. Both leave `out` and `err`
    // empty, so a failure message without any text of the child can mean a timeout.
    if (waited != child)
        return result;
    result.out = read_file(out);
    result.err = read_file(err);
    return result;
}

// The line of the child's source that holds `marker`.
std::size_t line_of(char const* marker)
{
    std::ifstream in(KELVO_CRASH_CHILD_SOURCE);
    std::string line;
    // Lines count from 1, as in debugging information, and the first match wins. "// the crash" is
    // also the start of "// the crash of every thread" and "// the crash on a smashed stack", so
    // in the child's source the plain marker has to come before those two.
    for (std::size_t n = 1; std::getline(in, line); ++n)
        if (line.find(marker) != std::string::npos)
            return n;
    // No line has the number 0, so a marker that has gone from the source shows up as ":0" in the
    // text a test wants, and the search for it fails.
    return 0;
}

std::string describe_status(int status)
{
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    // Reached for whatever is not a death by signal, including the -1 of a failed fork, which
    // reads as "exit 255".
    return "exit " + std::to_string(WEXITSTATUS(status));
}

// Whether the child died of `signal_number`, with what it said if not.
testing::AssertionResult died_of(run_result const& result, int signal_number)
{
    // WTERMSIG has a meaning just when WIFSIGNALED holds, hence the order. A child that catches
    // its signal and exits with a code such as 139 does not count as having died of it.
    if (WIFSIGNALED(result.status) && WTERMSIG(result.status) == signal_number)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << describe_status(result.status) << " " << result.err;
}

// The error code overload makes a directory that cannot be opened look like an empty one instead
// of throwing. The order of the names is whatever the file system gives, so callers check the
// count before they use names[0].
std::vector<std::string> file_names(std::string const& directory)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (auto const& entry : std::filesystem::directory_iterator(directory, ignored))
        names.push_back(entry.path().filename().string());
    return names;
}

// Each case takes two processes: the child writes the report and dies, then the tool reads the
// file with nothing left of the child but that file. The expected line numbers come from the
// child's source through `line_of`, so edits to that source need no change here.
TEST(CrashHandler, ChildDiesByItsSignalAndTheToolNamesTheCrashSite)
{
    // The first two rows differ in the build of the child alone. The overflow row has no marker,
    // because the recursion may run out of stack at more than one line of the function.
    struct {
        char const* child;  // built with the C++11 string, or the copy-on-write one
        char const* mode;
        int signal_number;
        char const* crashing_function;
        char const* marker;  // on the crashing line; null: innermost frame, any line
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

        // The report's path is the child's first argument and the way to crash its second. Dying
        // by the very signal matters as much as the report: a handler that exited instead would
        // hide the crash from a parent process.
        ASSERT_TRUE(died_of(run(dir, {c.child, report, c.mode}), c.signal_number));

        run_result const described = run(dir, {KELVO_STACKTRACE_TOOL, report});
        ASSERT_TRUE(WIFEXITED(described.status) && WEXITSTATUS(described.status) == 0)
            << describe_status(described.status) << described.err;
        std::string const& text = described.out;
        EXPECT_NE(text.find("signal " + std::to_string(c.signal_number)), std::string::npos) << text;
        // The tool writes this word when a report ends early, so its absence shows that the child
        // got to the end of writing before it died.
        EXPECT_EQ(text.find("incomplete"), std::string::npos) << text;
        // Frame numbers are padded to two columns, hence " 0#" but "191#". Finding frame 191 in
        // the recursion shows that at least the 192 innermost frames are kept before the gap.
        if (c.marker == nullptr) {  // the deepest of many frames, on the alternate stack
            EXPECT_NE(text.find("\n 0# " + std::string(c.crashing_function) + " at "), std::string::npos) << text;
            EXPECT_NE(text.find("\n191# crash_child::recurse(int) at "), std::string::npos) << text;
            // The inner find gives npos when the line about left-out frames is missing, and a
            // search from npos finds nothing. This one check therefore fails both when the gap is
            // not announced and when the outermost frames are not listed after it.
            EXPECT_NE(text.find("# crash_child_lib_call at ", text.find(" frames left out ...\n")), std::string::npos)
                << "the outermost frames are kept too\n"
                << text;
            continue;
        }
        std::string const site = std::string(c.crashing_function) + " at " + KELVO_CRASH_CHILD_SOURCE + ":" +
                                 std::to_string(line_of(c.marker)) + "\n";
        EXPECT_NE(text.find(site), std::string::npos) << "want " << site << text;
        EXPECT_NE(text.find("# crash_child_lib_call at "), std::string::npos) << text;
        EXPECT_NE(text.find("crash_child_lib.cpp:"), std::string::npos) << text;
        // Frame 0 must be the crash site when the function's own instruction faults. After
        // std::abort the innermost frames belong to the C library, so for that case the site is
        // looked for at whatever depth it has.
        if (c.signal_number == SIGSEGV) {  // the handler's own frames are left out
            EXPECT_NE(text.find("\n 0# " + site), std::string::npos) << text;
        }
    }
}

// The JSON field `name` of a one-line object: its text up to the next comma
// or closing brace, empty when absent.
std::string json_field(std::string const& json, std::string const& name)
{
    // Takes the first match in the text, nested objects included, so a field of the outer object
    // has to be written before an inner one of the same name. To read a field of one thread, pass
    // the text of that thread's object.
    std::size_t const at = json.find("\"" + name + "\":");
    if (at == std::string::npos)
        return "";
    // The 3 covers the two quotes and the colon. In {"pid":42,"x":1} the match for pid is at 1, so
    // the value begins at 1 + 3 + 3 = 7 and ends before the comma: 42. A string keeps its quotes,
    // which is why callers compare with "\"worker-7\"", and a string that holds a comma or a brace
    // is cut there.
    std::size_t const begin = at + name.size() + 3;
    return json.substr(begin, json.find_first_of(",}", begin) - begin);
}

// A thread that called prepare_crash_thread, and one of a program linked
// with kelvo_stacktrace_crash_threads that did not.
TEST(CrashHandler, ReportsAStackOverflowOnAnyPreparedThreadWithItsIdAndName)
{
    struct {
        char const* child;
        char const* mode;
    } const cases[] = {
        {KELVO_CRASH_CHILD, "thread_overflow"},
        {KELVO_CRASH_CHILD_THREADS, "plain_thread_overflow"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.mode);
        kelvo_testing::temp_dir dir;
        ASSERT_TRUE(dir.ok());
        std::string const report = dir.file("child.crash");
        run_result const crashed = run(dir, {c.child, report, c.mode});
        ASSERT_TRUE(died_of(crashed, SIGSEGV));

        // The exit status of the tool is not looked at; if it fails, the output is empty or short
        // and the field checks below fail with what there was.
        std::string const json = run(dir, {KELVO_STACKTRACE_TOOL, "--json", report}).out;
        EXPECT_EQ(json_field(json, "thread_name"), "\"worker-7\"") << json.substr(0, 2000);
        std::string const thread_id = json_field(json, "thread_id");
        ASSERT_FALSE(thread_id.empty()) << json.substr(0, 2000);
        // On Linux the main thread's id equals the process id, so an id other than the pid proves
        // that the report is about another thread.
        EXPECT_NE(thread_id, std::to_string(crashed.pid)) << "the worker, not the main thread";
        std::string const reason = json_field(json, "reason");  // beyond the stack, or in its guard page
        EXPECT_TRUE(reason.rfind("\"address not mapped at 0x", 0) == 0 ||
                    reason.rfind("\"invalid permissions at 0x", 0) == 0)
            << reason;

        // Both ends of the recursion: the crash, and the thread's entry.
        std::string const text = run(dir, {KELVO_STACKTRACE_TOOL, report}).out;
        // Ties the two output forms together: the id read from the JSON has to stand in the
        // heading of the text.
        EXPECT_NE(text.find("\nthread " + thread_id + " \"worker-7\"\n"), std::string::npos) << text.substr(0, 2000);
        EXPECT_NE(text.find("\n 0# crash_child::recurse(int) at "), std::string::npos) << text.substr(0, 2000);
        EXPECT_NE(text.find("overflow_on_a_thread()", text.find(" frames left out ...\n")), std::string::npos)
            << text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
    }
}

// The JSON objects of the array `name`, each as its text, of a one-line
// object whose arrays nest no deeper than frames in threads.
std::vector<std::string> json_objects(std::string const& json, std::string const& name)
{
    // Stays empty both for a missing array and for an empty one; a caller that must tell them
    // apart has to look for the name itself. Elements that are plain numbers or strings are passed
    // over, since just a bracket or brace starts an element.
    std::vector<std::string> objects;
    std::size_t at = json.find("\"" + name + "\":[");
    if (at == std::string::npos)
        return objects;
    // The 4 covers two quotes, the colon and the opening bracket, so the scan starts inside the
    // array with depth 0.
    at += name.size() + 4;
    int depth = 0;
    std::size_t begin = at;
    // Braces and brackets share one depth. In [{"b":[1]},{}] the first brace raises it to 1 and
    // marks the beginning, the inner bracket takes it to 2 and back, and the closing brace returns
    // it to 0, which stores {"b":[1]}. Then {} is stored, and the last bracket, met at depth 0,
    // ends the scan.
    for (; at < json.size(); ++at) {
        char const c = json[at];
        if (c == '"') {  // skip the string, escapes and all
            // Brackets inside a string, such as those in a function's name, must not change the
            // depth. A backslash moves one character further, so an escaped quote does not end the
            // string; the loop stops on the closing quote and the outer loop steps past it.
            for (++at; at < json.size() && json[at] != '"'; ++at)
                at += json[at] == '\\';
        } else if (c == '{' || c == '[') {
            if (depth++ == 0)
                begin = at;
        } else if (c == '}' || c == ']') {
            if (depth == 0)
                break;  // the end of the array
            if (--depth == 0)
                objects.push_back(json.substr(begin, at + 1 - begin));
        }
    }
    return objects;
}

// The report in `dir` of the child crashing by SIGSEGV in `mode`; a failure
// of the test when it did not.
std::string crashed_child_report(kelvo_testing::temp_dir const& dir, char const* mode)
{
    std::string const report = dir.file("child.crash");
    // EXPECT and not ASSERT, since the ASSERT macros need a function that returns void. The path
    // is returned after a failure as well, and the caller goes on with a report that may be
    // missing.
    EXPECT_TRUE(dir.ok());
    EXPECT_TRUE(died_of(run(dir, {KELVO_CRASH_CHILD, report, mode}), SIGSEGV)) << mode;
    return report;
}

// Eight threads crash at once: one writes the report, each of the others
// adds its own section, none lost and none mixed with another. A thread the
// scheduler holds back longer than the writer's 50 ms settling time is left
// out by design, so a loaded machine gets two more tries.
TEST(CrashHandler, ReportsEveryThreadThatCrashesAtOnceInASectionOfItsOwn)
{
    // Held outside the loop because the report is read once more for the text form below. Each
    // emplace removes the directory of the attempt before, so no output or report of one attempt
    // can be taken for that of the next.
    std::optional<kelvo_testing::temp_dir> dir;
    std::string report;
    std::string json;
    std::vector<std::string> threads;
    // Seven is the eight crashing threads less the one that writes the report, whose own data
    // stands in the outer object. Three attempts at most; after the last one the checks run on
    // what it gave.
    for (int attempt = 0; attempt < 3 && threads.size() != 7; ++attempt) {
        dir.emplace();
        report = crashed_child_report(*dir, "threads_at_once");
        json = run(*dir, {KELVO_STACKTRACE_TOOL, "--json", report}).out;
        threads = json_objects(json, "threads");
    }
    EXPECT_NE(json.find("\"complete\":true"), std::string::npos) << json.substr(0, 2000);
    // Starts with the thread that wrote the report, found as the first thread_name in the text;
    // the loop adds those of the sections.
    std::set<std::string> names = {json_field(json, "thread_name")};
    EXPECT_EQ(threads.size(), 7u) << json;
    std::string const crash_site = "\"function\":\"crash_child::fault_together()\",\"file\":\"" +
                                   std::string(KELVO_CRASH_CHILD_SOURCE) +
                                   "\",\"line\":" + std::to_string(line_of("// the crash of every thread"));
    for (std::string const& thread : threads) {
        names.insert(json_field(thread, "thread_name"));
        // SIGSEGV is 11 on Linux. The address is the same one in two notations: 0x10 in the field,
        // and filled up to 16 digits in the reason.
        EXPECT_NE(thread.find("\"crashed\":true,\"answered\":true,\"signal\":11,\"fault_address\":\"0x10\""),
                  std::string::npos)
            << thread;
        EXPECT_EQ(json_field(thread, "reason"), "\"address not mapped at 0x0000000000000010\"") << thread;
        EXPECT_NE(thread.find("\"rip\":\"0x"), std::string::npos) << thread;
        std::vector<std::string> const frames = json_objects(thread, "frames");
        ASSERT_FALSE(frames.empty()) << thread;
        EXPECT_NE(frames[0].find(crash_site), std::string::npos) << frames[0];
        // Each section has to hold the stack of its own thread, and main runs on none of these
        // threads.
        EXPECT_EQ(thread.find("\"function\":\"main\""), std::string::npos) << "a frame of the main thread\n" << thread;
    }
    std::set<std::string> want;
    for (int i = 0; i < 8; ++i)
        want.insert("\"faulty-" + std::to_string(i) + '"');
    // Eight different names out of one report and seven sections: a thread reported twice would
    // leave another name out and make the sets differ.
    EXPECT_EQ(names, want);

    std::string const text = run(*dir, {KELVO_STACKTRACE_TOOL, report}).out;
    // The repeated group takes the lines indented by two spaces after the signal line. It cannot
    // run over the frames, as " 0# " begins with a single space, so a match needs the thread's own
    // frame 0 right after its details.
    std::regex const section(
        "\nthread [0-9]+ \"faulty-[0-7]\", crashed too\n  signal 11 \\(SIGSEGV\\): address not mapped "
        "at 0x0000000000000010\n(  .*\n)+ 0# crash_child::fault_together\\(\\) at ");
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), section), std::sregex_iterator()), 7)
        << text;
}

// Opted in, the other threads give their stacks; one that blocks the
// request is named, and the report waits for it 1 second only.
TEST(CrashHandler, ReportsEveryOtherThreadWhenAskedAndNamesOneThatDoesNotAnswer)
{
    kelvo_testing::temp_dir dir;
    std::string const report = crashed_child_report(dir, "every_thread");
    std::string const json = run(dir, {KELVO_STACKTRACE_TOOL, "--json", report}).out;
    EXPECT_NE(json.find("\"function\":\"crash_child::store_through_bad_pointer()\""), std::string::npos);
    std::vector<std::string> const threads = json_objects(json, "threads");
    // Just the threads that did not crash are in this array; the one that crashed is described by
    // the outer object, which the check before this looks at. ASSERT, because the loop would pass
    // over an empty list without a word.
    ASSERT_EQ(threads.size(), 2u) << json;
    for (std::string const& thread : threads) {
        std::string const name = json_field(thread, "thread_name");
        SCOPED_TRACE(name);
        EXPECT_EQ(json_field(thread, "crashed"), "false");
        // `json_field` gives an empty string for a field that is not there: a thread that was
        // asked for its stack has no reason for a crash.
        EXPECT_EQ(json_field(thread, "reason"), "");
        if (name == "\"idle\"") {
            EXPECT_EQ(json_field(thread, "answered"), "true");
            std::string const waiting = "\"function\":\"crash_child::wait_idly()\",\"file\":\"" +
                                        std::string(KELVO_CRASH_CHILD_SOURCE) +
                                        "\",\"line\":" + std::to_string(line_of("// the idle wait"));
            EXPECT_NE(thread.find(waiting), std::string::npos) << thread;
        } else {
            // Whatever is not "idle" has to be "deaf", so an unexpected third name fails here.
            EXPECT_EQ(name, "\"deaf\"");
            EXPECT_EQ(json_field(thread, "answered"), "false");
            // Without an answer there is nothing known of the thread but its name and id, and the
            // report must not make up registers or frames for it.
            EXPECT_EQ(thread.find("\"registers\""), std::string::npos) << thread;
            EXPECT_EQ(json_objects(thread, "frames").size(), 0u) << thread;
        }
    }
    std::string const text = run(dir, {KELVO_STACKTRACE_TOOL, report}).out;
    EXPECT_NE(text.find(" \"deaf\", did not answer\n"), std::string::npos) << text;
}

// std::terminate with an exception: one report that says what was thrown,
// where (with the capture at throw linked), then the earlier terminate
// handler; its abort writes no second report.
TEST(CrashHandler, ReportsAnUncaughtExceptionOnceAndChainsToTheEarlierTerminateHandler)
{
    // The rows cover an exception with a message, one that is no std::exception and so has none,
    // and the first again in a child that records the stack at the throw.
    struct {
        char const* child;
        char const* mode;
        char const* type;
        char const* what;  // null: no std::exception
        bool thrown_at;    // the child links kelvo_stacktrace_from_exception
    } const cases[] = {
        {KELVO_CRASH_CHILD, "uncaught", "std::runtime_error", "the uncaught one", false},
        {KELVO_CRASH_CHILD, "uncaught_int", "int", nullptr, false},
        {KELVO_CRASH_CHILD_THREADS, "uncaught", "std::runtime_error", "the uncaught one", true},
    };
    std::string const thrower = "\"function\":\"crash_child::throw_it()\",\"file\":\"" +
                                std::string(KELVO_CRASH_CHILD_SOURCE) +
                                "\",\"line\":" + std::to_string(line_of("// the throw"));
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.child) + " " + c.mode);
        kelvo_testing::temp_dir dir;
        ASSERT_TRUE(dir.ok());
        // A directory and not a file as the target: a second report would get a name of its own
        // there and show up in the count, while with a single file it could go unnoticed.
        std::string const reports = dir.file("reports");
        std::filesystem::create_directory(reports);
        // The earlier handler runs in the child, so it leaves a file as its trace for the test to
        // find after the child is gone.
        std::string const marker = dir.file("earlier_terminate_handler_ran");
        ASSERT_TRUE(died_of(run(dir, {c.child, reports, c.mode, "terminate_marker=" + marker}), SIGABRT));
        EXPECT_TRUE(kelvo_testing::exists(marker));
        std::vector<std::string> const names = file_names(reports);
        ASSERT_EQ(names.size(), 1u);

        std::string const json = run(dir, {KELVO_STACKTRACE_TOOL, "--json", reports + "/" + names[0]}).out;
        EXPECT_EQ(json_field(json, "signal"), "0") << "the abort's report would say 6\n" << json;
        EXPECT_EQ(json_field(json, "terminate"), "true") << json;
        EXPECT_EQ(json_field(json, "type"), '"' + std::string(c.type) + '"') << json;
        // For the int there is no such field, and `json_field` gives an empty string. An empty
        // message would read as two quotes, so the two cases stay distinct.
        EXPECT_EQ(json_field(json, "what"), c.what != nullptr ? '"' + std::string(c.what) + '"' : "") << json;
        std::vector<std::string> const thrown_at = json_objects(json, "thrown_at");
        // Checks both directions, that the stack is there when it should be and absent when not.
        // It also guards the access to thrown_at[0] below, hence ASSERT.
        ASSERT_EQ(thrown_at.empty(), !c.thrown_at) << json;
        if (c.thrown_at) {
            EXPECT_NE(thrown_at[0].find(thrower), std::string::npos) << thrown_at[0];
        }
        // The stack at std::terminate.
        EXPECT_NE(json.find("\"function\":\"crash_child::call_without_exceptions()\""), std::string::npos) << json;

        std::string const text = run(dir, {KELVO_STACKTRACE_TOOL, reports + "/" + names[0]}).out;
        // For the int this is the one line "std::terminate called after throwing int". The line
        // break at the end makes sure that no what() is added to it on the same line.
        std::string const said = "\nstd::terminate called after throwing " + std::string(c.type) +
                                 (c.what != nullptr ? "\n  what(): " + std::string(c.what) : "") + "\n";
        EXPECT_NE(text.find(said), std::string::npos) << text;
        // The comparison with the bool makes one check out of two: the heading has to be there for
        // the child with the capture and must be missing for the others.
        EXPECT_EQ(text.find("\nthrown at:\n 0# crash_child::throw_it() at ") != std::string::npos, c.thrown_at) << text;
    }
}

// Each row crashes in a different way, as the reason is put together differently for a fault,
// which has an address, and for a signal that was sent, which has a sender.
TEST(CrashHandler, SaysWhyAndWhereWithTheRegistersAndTheCommandLine)
{
    struct {
        char const* mode;
        int signal_number;
        char const* reason;  // the start of it; the sender's pid follows a sent signal
        bool sent;
    } const cases[] = {
        {"segv", SIGSEGV, "address not mapped at 0x0000000000000010", false},
        {"divide", SIGFPE, "integer divide by zero at 0x", false},
        {"abort", SIGABRT, "sent to the thread by process ", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.mode);
        kelvo_testing::temp_dir dir;
        ASSERT_TRUE(dir.ok());
        std::string const report = dir.file("child.crash");
        // "close_descriptors" is passed on purpose in each case, and comes back as the last word
        // of the command line checked below.
        run_result const crashed = run(dir, {KELVO_CRASH_CHILD, report, c.mode, "close_descriptors"});
        ASSERT_TRUE(died_of(crashed, c.signal_number));

        std::string const text = run(dir, {KELVO_STACKTRACE_TOOL, report}).out;
        std::string reason = "\nreason: " + std::string(c.reason);
        // abort sends the signal from within the process, so the sender is the child itself, with
        // the user it inherited from the test. Given pid 4711 and user 1000, the line ends in "by
        // process 4711 (user 1000)".
        if (c.sent)
            reason += std::to_string(crashed.pid) + " (user " + std::to_string(::getuid()) + ")\n";
        EXPECT_NE(text.find(reason), std::string::npos) << text;
        EXPECT_NE(text.find("\nprogram: " + std::string(KELVO_CRASH_CHILD) + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find("\ncommand line: " + std::string(KELVO_CRASH_CHILD) + " " + report + " " + c.mode +
                            " close_descriptors\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("  rax    0x"), std::string::npos) << text;

        std::string const json = run(dir, {KELVO_STACKTRACE_TOOL, "--json", report}).out;
        std::regex const rip("\"rip\":\"(0x[0-9a-f]+)\"");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(json, found, rip)) << json;
        // A sent signal has no faulting instruction, so for the abort case just the presence of
        // the register is checked.
        if (!c.sent) {  // the faulting instruction is the innermost frame
            EXPECT_NE(json.find("{\"index\":0,\"address\":\"" + found[1].str() + '"'), std::string::npos) << json;
        }
        // A field that is absent and one that is empty look alike here: a fault has to give no
        // sender at all.
        EXPECT_EQ(json_field(json, "sender_pid"), c.sent ? std::to_string(crashed.pid) : "") << json;
        EXPECT_NE(json.find("\"command_line\":[\"" + std::string(KELVO_CRASH_CHILD) + "\","), std::string::npos)
            << json;
    }
}

// Given a directory, the handler chooses the file's name itself. The test holds that name to a
// form that tells whose crash it was, and then reads the report back through it.
TEST(CrashHandler, NamesTheFileInADirectoryAndChainsToTheEarlierHandler)
{
    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::string const reports = dir.file("reports");
    std::filesystem::create_directory(reports);
    std::string const marker = dir.file("earlier_handler_ran");

    // The marker is how the parent learns that the earlier handler ran. The death by SIGSEGV is
    // checked as well, since chaining must not change how the process ends.
    ASSERT_TRUE(died_of(run(dir, {KELVO_CRASH_CHILD, reports, "segv", "marker=" + marker}), SIGSEGV));
    EXPECT_TRUE(kelvo_testing::exists(marker));

    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(reports))
        names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    std::string const& name = names[0];
    EXPECT_EQ(name.rfind("stacktrace_crash_child.", 0), 0u) << name;
    // A test for the end of the name: ".crash" has 6 characters, so in a name of 40 it must start
    // at 34. When it is missing, rfind gives npos, the difference wraps to the size plus 1, and
    // the check fails for a name as long as the prefix above demands.
    EXPECT_EQ(name.size() - name.rfind(".crash"), 6u) << name;

    run_result const described = run(dir, {KELVO_STACKTRACE_TOOL, reports + "/" + name});
    EXPECT_NE(described.out.find("crash_child::store_through_bad_pointer() at "), std::string::npos)
        << described.out << described.err;
}

// Unlike `file_names`, this throws for a directory that cannot be opened, so a missing directory
// fails the test instead of passing for an empty one.
std::vector<std::string> files_in(std::string const& directory)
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
    // The exact content counts: an empty file would mean that the earlier handler was lost, a
    // longer one that it was called again.
    EXPECT_EQ(read_file(marker), "x") << "the earlier handler runs once";
    // The first target is replaced and not added to, so it has to stay empty although it was a
    // valid directory.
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
    // Four kinds of address without code behind them: null, one that is not mapped, one at the top
    // of the address space, and one in a library that has been unloaded. They share the expected
    // caller, because the bad call is made at one place in the child.
    for (char const* mode : {"call_null", "call_unmapped", "call_top", "call_unloaded"}) {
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
        // The frames of the handler stand between the fault and the walk that collects the stack;
        // none of them may be left in the listing.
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
    // Frame 0 comes from the faulting instruction itself and needs no return address, so it has to
    // survive whatever the damage to the stack does to the rest.
    std::string const site = "\n 0# crash_child::crash_with_a_smashed_stack() at " +
                             std::string(KELVO_CRASH_CHILD_SOURCE) + ":" +
                             std::to_string(line_of("// the crash on a smashed stack")) + "\n";
    EXPECT_NE(text.find(site), std::string::npos) << "want " << site << text << described.err;
    // The crash inside the handler must be admitted in the listing: a reader could otherwise take
    // the short stack for the whole one.
    EXPECT_NE(text.find(", incomplete (the crashed process stopped while writing it)\n"), std::string::npos) << text;
}

// A handler chained after the report cannot keep the process from dying of
// its signal: not by waiting forever (the watchdog ends it after 10 s), not
// by faulting.
TEST(CrashHandler, EndsTheProcessWithItsSignalWhateverAChainedHandlerDoes)
{
    // The 10 s of the watchdog lie well within the minute that `run` allows. If it failed, the
    // hanging child would be killed from outside, and `died_of` would report signal 9 instead of
    // SIGABRT.
    for (char const* earlier : {"earlier=hang", "earlier=fault"}) {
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
    // The child is expected to go on after its faults and end normally, so here an exit is the
    // success and a signal the failure.
    run_result const ran = run(dir, {KELVO_CRASH_CHILD, reports, "guard_pages"});
    ASSERT_TRUE(WIFEXITED(ran.status)) << describe_status(ran.status) << ran.err;
    EXPECT_EQ(WEXITSTATUS(ran.status), 0);
    // The directory was created above, so an empty list does mean that no report was written.
    EXPECT_TRUE(file_names(reports).empty());
}

// What counts is the directory that the target named when the handler was installed. The cases
// then change the working directory, close the descriptors, or put something else under the old
// name, before the crash.
TEST(CrashHandler, ReportsIntoTheDirectoryItWasGiven)
{
    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::string const reports = dir.file("reports"), moved = dir.file("moved"), other = dir.file("other");
    struct {
        char const* name;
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
        // Each case starts with fresh directories, so a report of the case before cannot be
        // counted. remove_all on a symlink takes away the link and not what it leads to.
        for (std::string const& d : {reports, moved, other}) {
            std::filesystem::remove_all(d);
            std::filesystem::create_directory(d);
        }
        // The child renames `reports` to this name, which therefore has to be free.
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
    // NAME_MAX is 255 on Linux, so a program name of 240 leaves 15 bytes for the pid, the ".crash"
    // at the end and what stands between them. A copy is needed because the name of the report
    // comes from that of the executable.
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
    // The cut has to come off the program's name: at least 200 of its characters stay, while the
    // pid and the ending, which tell reports apart and mark them as such, are kept whole.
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
    // One U+FFFD, the bytes EF BF BD, stands for each byte that belongs to no valid sequence. E9
    // announces two more bytes but a slash follows, so it gives one; C0 AF gives two; ED A0 80
    // gives three; the cut E2 82 gives two. The quote at the end of the last row shows that
    // nothing follows them.
    struct {
        char const* path;
        char const* want;
    } const cases[] = {
        {"/opt/caf\xE9/lib.so", "/opt/caf\xEF\xBF\xBD/lib.so"},                 // Latin-1
        {"/opt/caf\xC3\xA9/lib.so", "/opt/caf\xC3\xA9/lib.so"},                 // UTF-8 stays
        {"/opt/\xC0\xAF/\xED\xA0\x80/lib.so", "/opt/\xEF\xBF\xBD\xEF\xBF\xBD/"  // overlong, surrogate
                                              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD/lib.so"},
        {"/opt/cut\xE2\x82", "/opt/cut\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a sequence cut at the end
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.want);
        // A report built by hand, since no real crash would bring a module under such a path. The
        // frame 0x401010 lies between 0x400000 and 0x402000, so the tool has to assign it to this
        // module and print its path.
        stacktrace_test::crash_report_builder builder;
        builder.frames({0x401010});
        builder.module(0x400000, 0x402000, 0x400000, c.path);
        std::string const report = dir.file("latin1.crash");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the tool opens the file.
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
    // The search from position 0 backwards can match at the start alone, so this fixes how the
    // object begins.
    EXPECT_EQ(json.rfind("{\"report\":\"" + report + "\",\"pid\":", 0), 0u) << json;
    EXPECT_NE(json.find(",\"signal\":11,\"fault_address\":\"0x10\","), std::string::npos) << json;
    // The brace at the end bounds the line number and shows that the frame has no further field,
    // such as a chain of inlined calls.
    std::string const frame = "\"function\":\"crash_child::store_through_bad_pointer()\",\"file\":\"" +
                              std::string(KELVO_CRASH_CHILD_SOURCE) +
                              "\",\"line\":" + std::to_string(line_of("// the crash")) + "}";
    EXPECT_NE(json.find("{\"index\":0,"), std::string::npos) << json;
    EXPECT_NE(json.find(frame), std::string::npos) << json;
    EXPECT_EQ(json.back(), '\n');
    // The first line break is also the last character, so the output of several reports can be
    // split by lines, one object each.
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

    // The good report stands between two bad ones: its listing shows that the tool goes on after a
    // failure, and the message about the missing file that it goes on after a success.
    run_result const described = run(dir, {KELVO_STACKTRACE_TOOL, foreign, good, dir.file("missing.crash")});
    ASSERT_TRUE(WIFEXITED(described.status)) << describe_status(described.status);
    // Exit 1 is for reports that could not be read, and 2, checked below, for a wrong call of the
    // tool, so that a script can tell them apart.
    EXPECT_EQ(WEXITSTATUS(described.status), 1);
    EXPECT_NE(described.out.find("crash_child::store_through_bad_pointer() at "), std::string::npos) << described.out;
    EXPECT_NE(described.err.find(foreign + ": not a crash report"), std::string::npos) << described.err;
    EXPECT_NE(described.err.find("missing.crash: cannot open"), std::string::npos) << described.err;

    run_result const no_arguments = run(dir, {KELVO_STACKTRACE_TOOL});
    ASSERT_TRUE(WIFEXITED(no_arguments.status));
    EXPECT_EQ(WEXITSTATUS(no_arguments.status), 2);
    EXPECT_NE(no_arguments.err.find("usage: kelvo-stacktrace [OPTION]... REPORT..."), std::string::npos);
}

// Runs the tool on a terminal of its own, with TERM and NO_COLOR as given
// (null: unset), and returns what the terminal showed.
std::string run_on_terminal(std::vector<std::string> args, char const* term, char const* no_color)
{
    // As in `run`, the pointers lead into `args`, which stays unchanged until the child has called
    // execv.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int terminal = -1;
    // The child gets the new terminal as its standard input, output and error, and the parent
    // keeps the other side. Output and errors therefore arrive mixed in one string, and by default
    // the terminal turns each line break into "\r\n", so callers look for text within a line.
    pid_t const child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        term ? ::setenv("TERM", term, 1) : ::unsetenv("TERM");
        no_color ? ::setenv("NO_COLOR", no_color, 1) : ::unsetenv("NO_COLOR");
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    // Comes back empty when the fork failed or the program did not run. A caller that checks that
    // something is absent needs another check that the tool did print.
    std::string shown;
    if (child == -1)
        return shown;
    char buffer[4096];
    // Reads to the end before waiting: a child with more output than the terminal holds would
    // block in its write, and a waitpid placed before this loop would not return.
    for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;)  // EIO once the child is gone
        shown.append(buffer, static_cast<std::size_t>(n));
    ::close(terminal);
    // Collects the ended child so that no zombie stays behind; the status itself is not handed on.
    int status = 0;
    ::waitpid(child, &status, 0);
    return shown;
}

// GoogleTest makes a new object for each test, so each one has its own directory, its own crash
// and its own report. The child crashes within an inlined function, which gives one frame that
// stands for two functions.
class CrashToolOnAReport : public ::testing::Test {
protected:
    // A failed ASSERT in here keeps the body of the test from running, so the tests can rely on a
    // child that crashed. The signal itself is not checked.
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        run_result const crashed = run(dir, {KELVO_CRASH_CHILD, report, "inlined"});
        ASSERT_TRUE(WIFSIGNALED(crashed.status)) << describe_status(crashed.status) << crashed.err;
    }

    run_result tool(std::vector<std::string> options)
    {
        // The options end up between the program and the report, which stays the last argument.
        options.insert(options.begin(), KELVO_STACKTRACE_TOOL);
        options.push_back(report);
        return run(dir, options);
    }

    // Must stay ahead of `report`: members are initialized in the order of their declaration, and
    // the path is made from this directory.
    kelvo_testing::temp_dir dir;
    std::string const report = dir.file("child.crash");
    std::string const source = KELVO_CRASH_CHILD_SOURCE;
};

TEST_F(CrashToolOnAReport, InlinedFrameWithItsChainAsTextAndAsJson)
{
    std::string const crash_line = std::to_string(line_of("// the inlined crash"));
    std::string const call_line = std::to_string(line_of("// the inlined call"));
    run_result const text = tool({});
    ASSERT_TRUE(WIFEXITED(text.status) && WEXITSTATUS(text.status) == 0) << text.err;
    // The start of frame 1 right after the chain shows that the chain has a single entry. The
    // frame itself carries the line of the crash, and the entry the line of the call that was
    // inlined.
    std::string const listed = " 0# crash_child::store_inlined() at " + source + ":" + crash_line +
                               "\n    inlined into crash_child::crash_in_inlined_store() at " + source + ":" +
                               call_line + "\n 1# ";
    EXPECT_NE(text.out.find(listed), std::string::npos) << "want\n" << listed << "\n" << text.out;

    run_result const json = tool({"--json"});
    ASSERT_TRUE(WIFEXITED(json.status) && WEXITSTATUS(json.status) == 0) << json.err;
    // The closing "}]}" does for the JSON what the start of frame 1 does for the text: one entry
    // in the chain, and nothing after it in the frame.
    std::string const frame = "\"function\":\"crash_child::store_inlined()\",\"file\":\"" + source +
                              "\",\"line\":" + crash_line +
                              ",\"inlined_into\":[{\"function\":\"crash_child::crash_in_inlined_store()\"," +
                              "\"file\":\"" + source + "\",\"line\":" + call_line + "}]}";
    EXPECT_NE(json.out.find(frame), std::string::npos) << "want\n" << frame << "\n" << json.out;
}

TEST_F(CrashToolOnAReport, SourceLinesAroundEachFrameWithItsOwnMarked)
{
    std::size_t const crash_line = line_of("// the inlined crash");
    std::ifstream in(source);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // The line after the crash is needed too. Its number is crash_line + 1 and its index
    // crash_line, so the file has to have more lines than crash_line.
    ASSERT_GT(lines.size(), crash_line);

    run_result const shown = tool({"--source", "1"});
    ASSERT_TRUE(WIFEXITED(shown.status) && WEXITSTATUS(shown.status) == 0) << shown.err;
    auto const numbered = [&](std::size_t n, char const* mark) {
        return std::string(mark) + " " + std::to_string(n) + " | " + lines[n - 1] + "\n";
    };
    // One line on each side, as asked, with the mark on the middle one. The chain follows at once,
    // so the source lines belong to the innermost function and stand before the function it was
    // inlined into.
    std::string const snippet = numbered(crash_line - 1, "     ") + numbered(crash_line, "    >") +
                                numbered(crash_line + 1, "     ") + "    inlined into ";
    EXPECT_NE(shown.out.find(snippet), std::string::npos) << "want\n" << snippet << "\n" << shown.out;
    EXPECT_EQ(tool({}).out.find(" | "), std::string::npos) << "no source lines unless asked";

    // No number, a negative one, an empty one and one that is too large: each is a wrong call,
    // refused with exit 2 before a listing is printed with a guessed value.
    for (char const* wrong : {"x", "-1", "", "1000001"}) {
        run_result const refused = tool({"--source", wrong});
        EXPECT_TRUE(WIFEXITED(refused.status) && WEXITSTATUS(refused.status) == 2) << wrong;
        EXPECT_NE(refused.err.find("--source wants a number of lines"), std::string::npos) << refused.err;
    }
}

TEST_F(CrashToolOnAReport, ColourOnATerminalUnlessTurnedOffOrNoColorIsSet)
{
    // ESC and an opening bracket begin a terminal's colour sequence, so finding them or not is
    // enough, whatever the colours are.
    std::string const escape = "\x1b[";
    EXPECT_NE(tool({"--color=always"}).out.find(escape), std::string::npos);
    EXPECT_EQ(tool({"--color=never"}).out.find(escape), std::string::npos);
    EXPECT_EQ(tool({}).out.find(escape), std::string::npos) << "a file is no terminal";

    std::string const on_terminal = run_on_terminal({KELVO_STACKTRACE_TOOL, report}, "xterm", nullptr);
    // ASSERT, because the checks for no colour below would also pass on the empty string that a
    // failed start gives. This shows that the tool runs on the terminal and lists the crash there.
    ASSERT_NE(on_terminal.find("crash_child::store_inlined()"), std::string::npos) << on_terminal;
    EXPECT_NE(on_terminal.find(escape), std::string::npos) << on_terminal;
    EXPECT_EQ(run_on_terminal({KELVO_STACKTRACE_TOOL, report}, "xterm", "1").find(escape), std::string::npos);
    EXPECT_EQ(run_on_terminal({KELVO_STACKTRACE_TOOL, report}, "dumb", nullptr).find(escape), std::string::npos);
    EXPECT_NE(run_on_terminal({KELVO_STACKTRACE_TOOL, "--color=always", report}, "xterm", "1").find(escape),
              std::string::npos)
        << "an explicit request wins over NO_COLOR";
}

// The manual page is checked against what the tool really prints: the options are taken from its
// help text and the fields from its JSON, so one added there without an entry in the manual fails
// this test.
TEST_F(CrashToolOnAReport, HelpOnStandardOutputAndTheManualPageDocumentsEveryOptionAndField)
{
    run_result const help = run(dir, {KELVO_STACKTRACE_TOOL, "--help"});
    ASSERT_TRUE(WIFEXITED(help.status));
    EXPECT_EQ(WEXITSTATUS(help.status), 0);
    EXPECT_EQ(help.out.rfind("usage: kelvo-stacktrace ", 0), 0u) << help.out;
    // Help that was asked for is normal output, so that it can be piped to a pager; the wrong
    // option below is the reverse, with its message on standard error and nothing on standard
    // output.
    EXPECT_EQ(help.err, "");
    run_result const wrong = run(dir, {KELVO_STACKTRACE_TOOL, "--colour", report});
    ASSERT_TRUE(WIFEXITED(wrong.status));
    EXPECT_EQ(WEXITSTATUS(wrong.status), 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_NE(wrong.err.find("unknown option --colour"), std::string::npos) << wrong.err;

    // troff writes a hyphen of an option as "\-".
    std::string manual = read_file(KELVO_STACKTRACE_MANUAL);
    ASSERT_FALSE(manual.empty()) << KELVO_STACKTRACE_MANUAL;
    // Each replacement removes one backslash and creates no new match, so the loop ends once none
    // is left.
    for (std::size_t at; (at = manual.find("\\-")) != std::string::npos;)
        manual.replace(at, 2, "-");
    // A word set in bold (.B, .BI, .BR) at the head of a paragraph.
    auto const documented = [&manual](std::string const& word) {
        // What follows the word has to be a separator, so an entry for "types" would not pass for
        // "type". The word goes into the pattern as it is, which works because options and fields
        // consist of letters, hyphens and underscores, none of them special there.
        std::regex const bold("\n\\.TP\n\\.B[IR]? ([^\n]* )?" + word + "([ \n\\[,\"])");
        return std::regex_search(manual, bold);
    };
    std::regex const option("--[a-z][a-z-]*");
    for (std::sregex_iterator i(help.out.begin(), help.out.end(), option), end; i != end; ++i)
        EXPECT_TRUE(documented(i->str())) << "undocumented option " << i->str();
    // Of this report, one of threads that crashed at once and one of an
    // uncaught exception with the stack where it was thrown.
    std::string json = tool({"--json"}).out;
    // Some fields are written just for certain crashes, so one report does not show them. The
    // outputs are put one after the other, which is enough for a search by pattern.
    for (auto const& [child, mode] :
         {std::pair{KELVO_CRASH_CHILD, "threads_at_once"}, std::pair{KELVO_CRASH_CHILD_THREADS, "uncaught"}}) {
        std::string const other = dir.file(std::string(mode) + ".crash");
        ASSERT_TRUE(WIFSIGNALED(run(dir, {child, other, mode}).status)) << mode;
        json += run(dir, {KELVO_STACKTRACE_TOOL, "--json", other}).out;
    }
    std::regex const field("\"([a-z_]+)\":");
    std::set<std::string> fields;
    for (std::sregex_iterator i(json.begin(), json.end(), field), end; i != end; ++i)
        fields.insert((*i)[1].str());
    for (std::string const& name : fields)
        EXPECT_TRUE(documented(name)) << "undocumented JSON field " << name;
    // Guards the loop above, which checks no more than the fields it found: if these reports
    // stopped showing a field, its missing documentation would go unnoticed.
    for (char const* name : {"threads", "crashed", "answered", "terminate", "exception", "type", "what", "thrown_at"})
        EXPECT_EQ(fields.count(name), 1u) << name;
}

// A copy of the crash child whose debugging information is a separate file,
// as distributions ship programs; it crashes into a report.
class CrashToolOnAStrippedCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        std::filesystem::create_directories(dir.file("deployed"));
        // The order matters: the debugging information is copied out before it is stripped from
        // the program, or there would be none to keep. The && stops at the first step that fails,
        // and the quotes keep a path with spaces in one piece.
        ASSERT_TRUE(shell("cp '" + std::string(KELVO_CRASH_CHILD) + "' '" + program +
                          "' && objcopy --only-keep-debug '" + program + "' '" + debug_file +
                          "' && objcopy --strip-debug '" + program + "'"))
            << "needs objcopy (Debian package binutils)";
        build_id = stacktrace_test::read_build_id(program);
        // 20 bytes as hexadecimal digits. The tests cut the string after two digits to build
        // paths, so a missing ID has to stop them here.
        ASSERT_EQ(build_id.size(), 40u);
        // The stripped copy is what crashes, so the report names its path and not that of the
        // build with the debugging information.
        run_result const crashed = run(dir, {program, report, "segv"});
        ASSERT_TRUE(WIFSIGNALED(crashed.status)) << describe_status(crashed.status) << crashed.err;
    }

    static bool shell(std::string const& command) { return std::system(command.c_str()) == 0; }

    run_result tool(std::vector<std::string> options)
    {
        options.insert(options.begin(), KELVO_STACKTRACE_TOOL);
        options.push_back(report);
        return run(dir, options);
    }

    // The crash site with its line, as the listing gives it.
    std::string site() const
    {
        // File and line are part of it, and these come from the debugging information. Stripping
        // that leaves the symbols in place, so the function's name alone would prove nothing about
        // the search for the separate file.
        return "crash_child::store_through_bad_pointer() at " + std::string(KELVO_CRASH_CHILD_SOURCE) + ":" +
               std::to_string(line_of("// the crash")) + "\n";
    }

    // Ahead of the paths that are made from it, as members are initialized in the order of their
    // declaration.
    kelvo_testing::temp_dir dir;
    std::string const program = dir.file("deployed/stacktrace_crash_child");
    std::string const debug_file = dir.file("stacktrace_crash_child.debug");
    std::string const report = dir.file("child.crash");
    std::string build_id;
};

TEST_F(CrashToolOnAStrippedCopy, ReadsDebugDirectoriesByBuildIdAndByName)
{
    // The baseline: without an option the line must be missing, or finding it later would not show
    // that --debug-dir had an effect.
    run_result const bare = tool({});
    ASSERT_TRUE(WIFEXITED(bare.status) && WEXITSTATUS(bare.status) == 0) << bare.err;
    EXPECT_EQ(bare.out.find(site()), std::string::npos) << "the debugging information is elsewhere\n" << bare.out;

    std::string const tree = dir.file("by-id");
    // The usual layout for files by build ID: the first two digits name the directory, the other
    // 38 the file. An ID that starts with ab12 goes to .build-id/ab/12 and so on, with .debug at
    // the end.
    std::filesystem::create_directories(tree + "/.build-id/" + build_id.substr(0, 2));
    std::filesystem::copy_file(debug_file,
                               tree + "/.build-id/" + build_id.substr(0, 2) + "/" + build_id.substr(2) + ".debug");
    std::string const flat = dir.file("flat");
    std::filesystem::create_directories(flat);
    std::filesystem::copy_file(debug_file, flat + "/stacktrace_crash_child.debug");
    // Given first in each call, so that the search has to go on to the next directory when one has
    // nothing to offer.
    std::string const empty = dir.file("empty");
    std::filesystem::create_directories(empty);

    for (std::string const& directory : {tree, flat}) {
        run_result const described = tool({"--debug-dir", empty, "--debug-dir", directory});
        ASSERT_TRUE(WIFEXITED(described.status) && WEXITSTATUS(described.status) == 0) << described.err;
        EXPECT_NE(described.out.find(site()), std::string::npos) << directory << "\n" << described.out;
    }
    // A file by that name from another build is not taken.
    std::filesystem::remove(flat + "/stacktrace_crash_child.debug");
    // The same name but the other build of the child, so the build ID does not match. Using it
    // would give lines that look right and are not, which is worse than giving none.
    ASSERT_TRUE(shell("objcopy --only-keep-debug '" + std::string(KELVO_CRASH_CHILD_COW) + "' '" + flat +
                      "/stacktrace_crash_child.debug'"));
    EXPECT_EQ(tool({"--debug-dir", flat}).out.find(site()), std::string::npos);
}

TEST_F(CrashToolOnAStrippedCopy, DescribesACrashOfAnOlderDeploymentFromKeptBinaries)
{
    // Kept before the upgrade, with its debugging information.
    std::string const kept = dir.file("kept");
    // The same layout as for debugging information but without the .debug at the end, since this
    // file is the whole program. It has the build ID of the crashed copy, because stripping leaves
    // the ID as it was.
    std::filesystem::create_directories(kept + "/.build-id/" + build_id.substr(0, 2));
    std::filesystem::copy_file(KELVO_CRASH_CHILD,
                               kept + "/.build-id/" + build_id.substr(0, 2) + "/" + build_id.substr(2));
    std::string const by_name = dir.file("by-name");
    std::filesystem::create_directories(by_name);
    std::filesystem::copy_file(KELVO_CRASH_CHILD, by_name + "/stacktrace_crash_child");
    // The upgrade: another build at the deployed path.
    std::filesystem::remove(program);
    // copy_file refuses to overwrite, hence the removal before it. The path in the report now
    // leads to a program whose code lies at other addresses.
    std::filesystem::copy_file(KELVO_CRASH_CHILD_COW, program);

    run_result const upgraded = tool({});
    // The tool has to say why it gives no lines, and must not describe the addresses by the new
    // program.
    EXPECT_NE(upgraded.out.find("was rebuilt since the crash"), std::string::npos) << upgraded.out;
    EXPECT_EQ(upgraded.out.find(site()), std::string::npos) << upgraded.out;
    for (std::string const& directory : {kept, by_name}) {
        run_result const described = tool({"--binaries", directory});
        ASSERT_TRUE(WIFEXITED(described.status) && WEXITSTATUS(described.status) == 0) << described.err;
        EXPECT_NE(described.out.find(site()), std::string::npos) << directory << "\n" << described.out;
        // With the kept program found, no frame of it may fall back to the form that gives the
        // module's path in place of a source line.
        EXPECT_EQ(described.out.find("(module " + program), std::string::npos) << described.out;
    }
    // A kept file of another build is not taken for the one that crashed.
    std::filesystem::remove(by_name + "/stacktrace_crash_child");
    std::filesystem::copy_file(KELVO_CRASH_CHILD_COW, by_name + "/stacktrace_crash_child");
    EXPECT_NE(tool({"--binaries", by_name}).out.find("was rebuilt since the crash"), std::string::npos);
}

TEST_F(CrashToolOnAStrippedCopy, AsksDebuginfodOnlyWhenToldTo)
{
    std::string const served = dir.file("served");
    std::filesystem::create_directories(served);
    std::filesystem::copy_file(debug_file, served + "/stacktrace_crash_child.debug");
    stacktrace_test::debuginfod_server const server(dir, served);
    ASSERT_FALSE(server.url().empty()) << "no port on the loopback interface";
    // Shows beforehand that the server does hand out this build ID. Without that, the run that
    // must find the line could fail for reasons that have nothing to do with the tool.
    ASSERT_TRUE(server.serves(dir, build_id)) << "debuginfod (Debian package debuginfod) did not serve " << served;

    // The environment that libdw's standard search would follow.
    ::setenv("DEBUGINFOD_URLS", server.url().c_str(), 1);
    ::setenv("DEBUGINFOD_CACHE_PATH", dir.file("cache").c_str(), 1);
    // Runs with the environment already set, which `run` hands on to its child: the variables
    // alone must not make the tool ask.
    run_result const without = tool({});
    // The client makes its cache before it asks.
    bool const asked_without = std::filesystem::exists(dir.file("cache"));
    // Has to come after the look at the cache directory, since this run is the one expected to
    // create it.
    run_result const with = tool({"--debuginfod"});
    ::unsetenv("DEBUGINFOD_URLS");
    ::unsetenv("DEBUGINFOD_CACHE_PATH");
    // The checks wait until the variables are removed again, because a failed ASSERT returns at
    // once and would leave them set for the tests that follow in this process.
    EXPECT_EQ(without.out.find(site()), std::string::npos) << without.out;
    EXPECT_FALSE(asked_without) << "asked the server without --debuginfod";
    ASSERT_TRUE(WIFEXITED(with.status) && WEXITSTATUS(with.status) == 0) << with.err;
    EXPECT_NE(with.out.find(site()), std::string::npos) << with.out;
}

}  // namespace
