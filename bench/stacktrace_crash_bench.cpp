// Crash reports. Writing one of 32 frames, the crash handler's cost, against
// one write of the raw addresses and against glibc's backtrace_symbols_fd;
// a crash from the fault to the process's end with 1 and with 8 threads
// faulting, and with every thread reported, against a handler that calls
// backtrace_symbols_fd;
// describing a 16-frame report with kelvo-stacktrace against one addr2line
// run for the same addresses. All by the wall clock: system calls and child
// processes do most of the work.
#include "at_depth.hpp"
#include "crash_format.hpp"

#include <kelvo/detail/clock_ticks.hpp>
#include <kelvo/stacktrace/crash_report.hpp>

#include <benchmark/benchmark.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <execinfo.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Times writing a crash report and turning one into text, each beside glibc or addr2line doing
// similar work. The write benchmarks run their whole loop inside at_depth, so only the capture and
// the write repeat, with all output going to one shared /dev/null descriptor. depth_for measures
// the stack beforehand with a trial report. The describing benchmarks each hold a static
// sixteen_frames, whose file and offsets stay in place until exit, and start one child process
// through run per iteration.
extern char** environ;

namespace {

namespace st = kelvo::stacktrace;
namespace format = kelvo::stacktrace::detail::crash_format;

// A report of the caller's stack to `fd`, as a crash handler writes it.
__attribute__((noinline)) bool write_crash_report_to(int fd)
{
    bool const written = st::write_crash_report(fd);
    asm volatile("" ::: "memory");  // a frame of its own, like a handler's
    return written;
}

// install_crash_handler(path), and with `every_thread` report_every_thread(true).
bool install_crash_handler_at(char const* path, bool every_thread)
{
    return st::install_crash_handler(path) && (!every_thread || st::report_every_thread(true));
}

// The number of frames of the report at `path`; 0 when it cannot be read.
std::size_t crash_report_frames(char const* path)
{
    try {
        return st::crash_report::load(path).frames().size();
    } catch (std::exception const&) {
        return 0;
    }
}

// Writes `out`, a copy of the report `in` keeping only its `count` innermost
// frames; the file offsets of those frames in the first module go to
// `offsets`. False when `in` cannot be read.
bool trim_crash_report(char const* in, char const* out, std::size_t count, unsigned long long* offsets)
{
    try {
        st::crash_report const report = st::crash_report::load(in);
        if (report.frames().size() < count)
            return false;
        for (std::size_t i = 0; i < count; ++i)
            offsets[i] = report.frames()[i].offset;
    } catch (std::exception const&) {
        return false;
    }
    std::ifstream input(in, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    // Records follow the file header; the frames record shrinks in place.
    std::string trimmed = bytes.substr(0, sizeof(format::file_header));
    for (std::size_t at = sizeof(format::file_header); at + sizeof(format::record_header) <= bytes.size();) {
        format::record_header record;
        std::memcpy(&record, bytes.data() + at, sizeof record);
        std::size_t const whole = sizeof record + format::padded(record.length);
        if (record.type == format::frames_record) {
            record.length = static_cast<std::uint32_t>(count * sizeof(format::frame_entry));
            trimmed.append(reinterpret_cast<char const*>(&record), sizeof record);
            trimmed.append(bytes, at + sizeof record, record.length);
        } else {
            trimmed.append(bytes, at, whole);
        }
        at += whole;
    }
    std::ofstream(out, std::ios::binary | std::ios::trunc) << trimmed;
    return true;
}

constexpr int report_frames = 32;

int null_fd()
{
    static int const fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    return fd;
}

// The recursion depth at which a report holds `frames` frames.
int depth_for(int frames)
{
    std::string const path = "/tmp/kelvo_crash_bench_depth.crash";
    int depth = 0;
    auto body = [&] {
        int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        write_crash_report_to(fd);
        ::close(fd);
    };
    at_depth(0, body);
    // The trial at depth 0 counts the frames that are there anyway. With 12 of them and 32 wanted,
    // the depth becomes 20, taking one frame per level; an unreadable report counts as 0 and gives
    // the full 32.
    int const base = static_cast<int>(crash_report_frames(path.c_str()));
    ::unlink(path.c_str());
    depth = frames > base ? frames - base : 0;
    return depth;
}

void write_kelvo_report(benchmark::State& state)
{
    int const depth = depth_for(report_frames);
    bool ok = true;
    auto body = [&] {
        // The call stands left of && so that a failed write does not stop later iterations from
        // writing; one failure still leaves ok false.
        for (auto _ : state)
            ok = write_crash_report_to(null_fd()) && ok;
    };
    at_depth(depth, body);
    if (!ok)
        state.SkipWithError("write_crash_report failed");
}

void write_raw_addresses(benchmark::State& state)
{
    auto body = [&] {
        void* frames[report_frames];
        for (auto _ : state) {
            // n is at most report_frames, so with 8-byte pointers a full array is one write of 256
            // bytes.
            int const n = ::backtrace(frames, report_frames);
            benchmark::DoNotOptimize(::write(null_fd(), frames, sizeof(void*) * std::size_t(n)));
        }
    };
    at_depth(report_frames, body);
}

void write_backtrace_symbols(benchmark::State& state)
{
    auto body = [&] {
        void* frames[report_frames];
        for (auto _ : state) {
            int const n = ::backtrace(frames, report_frames);
            ::backtrace_symbols_fd(frames, n, null_fd());
        }
    };
    at_depth(report_frames, body);
}

// Runs a program with its output discarded; false if it did not run or failed.
bool run(std::vector<std::string> args)
{
    // These pointers lead into args, which is taken by value so that the strings are writable and
    // outlive the spawn. posix_spawn does not search PATH, so args[0] has to be a path.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    int status = -1;
    int const rc = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The order matters: status is read only after the child was started and reaped, and a child
    // killed by a signal counts as a failure.
    return rc == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A report of 16 frames, all in this program: deep recursion, trimmed.
struct sixteen_frames {
    std::string report = "/tmp/kelvo_crash_bench_16.crash";
    std::vector<std::string> offsets;
    bool ok = false;

    sixteen_frames()
    {
        std::string const full = "/tmp/kelvo_crash_bench_full.crash";
        auto body = [&] {
            int const fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            write_crash_report_to(fd);
            ::close(fd);
        };
        at_depth(32, body);
        unsigned long long values[16];
        // The offsets below mean something only when this returned true; both users test ok before
        // they run a command.
        ok = trim_crash_report(full.c_str(), report.c_str(), 16, values);
        ::unlink(full.c_str());
        for (unsigned long long v : values) {
            char text[32];
            std::snprintf(text, sizeof text, "0x%llx", v);
            offsets.push_back(text);
        }
    }
    ~sixteen_frames() { ::unlink(report.c_str()); }
};

std::string own_path()
{
    char path[4096];
    ssize_t const n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

void describe_with_tool(benchmark::State& state)
{
    // Static because the benchmark library may call this function several times while it settles
    // on an iteration count; the report is then written once.
    static sixteen_frames const report;
    std::vector<std::string> const command = {KELVO_STACKTRACE_TOOL, report.report};
    if (!report.ok || !run(command)) {
        state.SkipWithError("kelvo-stacktrace did not run");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(run(command));
}

void describe_with_addr2line(benchmark::State& state)
{
    static sixteen_frames const report;
    // The offsets follow the program's path as arguments, so one child answers for all 16
    // addresses.
    std::vector<std::string> command = {"/usr/bin/addr2line", "-Cpfie", own_path()};
    command.insert(command.end(), report.offsets.begin(), report.offsets.end());
    if (!report.ok || !run(command)) {
        state.SkipWithError("addr2line did not run");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(run(command));
}

std::int64_t monotonic_ns()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * kelvo::detail::nanoseconds_per_second + now.tv_nsec;
}

// The peer: each faulting thread writes its stack with backtrace_symbols_fd,
// and the first to finish ends the process.
void backtrace_handler(int signal_number)
{
    void* frames[64];
    int const n = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, n, null_fd());
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

int* volatile g_bad_pointer = reinterpret_cast<int*>(std::uintptr_t(16));

// A child that crashes with `faulting` threads at once (the main thread
// alone for 1) beside `idle` threads that wait; the instant before the
// faults goes to `crashed_at`, shared with the parent.
[[noreturn]] void crash(bool kelvo, int faulting, int idle, bool every_thread, std::atomic<std::int64_t>* crashed_at)
{
    rlimit const no_core = {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (kelvo) {
        if (!install_crash_handler_at("/dev/null", every_thread))
            std::_Exit(5);
    } else {
        void* warm[1];
        ::backtrace(warm, 1);  // loads the unwinder before the crash, as a careful handler would
        ::signal(SIGSEGV, backtrace_handler);
    }
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    bool const main_faults = faulting == 1;
    for (int i = 0; i < idle; ++i)
        std::thread([&] {
            ready.fetch_add(1);
            for (;;)
                ::pause();
        }).detach();
    for (int i = 0; !main_faults && i < faulting; ++i)
        std::thread([&] {
            ready.fetch_add(1);
            while (!go.load())
                ;
            *g_bad_pointer = 1;
        }).detach();
    while (ready.load() < idle + (main_faults ? 0 : faulting))
        ;
    crashed_at->store(monotonic_ns());
    go.store(true);
    if (main_faults)
        *g_bad_pointer = 1;
    for (;;)
        ::pause();
}

// From the fault to the process's end, as its parent sees it.
void crash_to_end(benchmark::State& state, bool kelvo, int faulting, int idle, bool every_thread)
{
    void* const shared = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        state.SkipWithError("no shared page");
        return;
    }
    auto* const crashed_at = new (shared) std::atomic<std::int64_t>(0);
    for (auto _ : state) {
        crashed_at->store(0);
        pid_t const child = ::fork();
        if (child == 0)
            crash(kelvo, faulting, idle, every_thread, crashed_at);
        int status = 0;
        bool const waited = child > 0 && ::waitpid(child, &status, 0) == child;
        std::int64_t const ended = monotonic_ns();
        if (!waited || !WIFSIGNALED(status) || WTERMSIG(status) != SIGSEGV || crashed_at->load() == 0) {
            state.SkipWithError("the child did not crash as it should");
            break;
        }
        state.SetIterationTime(double(ended - crashed_at->load()) / kelvo::detail::nanoseconds_per_second);
    }
    ::munmap(shared, 4096);
}

// <what>/kelvo and <what>/backtrace_symbols_fd of one kind of crash.
int register_crash(char const* what, int faulting, int idle, bool every_thread)
{
    for (bool const kelvo : {true, false})
        benchmark::RegisterBenchmark(
            (std::string(what) + (kelvo ? "/kelvo" : "/backtrace_symbols_fd")).c_str(),
            [=](benchmark::State& state) { crash_to_end(state, kelvo, faulting, idle, every_thread); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    return 0;
}

// Of 9 threads with every thread in the report, the peer writes the crashing one only.
int const crashes_registered = register_crash("crash_1_thread", 1, 0, false) +
                               register_crash("crash_8_threads", 8, 0, false) +
                               register_crash("crash_1_of_9_every_thread", 1, 8, true);

}  // namespace

BENCHMARK(write_kelvo_report)->Name("write_32/kelvo")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(write_raw_addresses)->Name("write_32/raw_write")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(write_backtrace_symbols)->Name("write_32/backtrace_symbols_fd")->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(describe_with_tool)->Name("describe_16/kelvo")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(describe_with_addr2line)->Name("describe_16/addr2line_batch")->UseRealTime()->Unit(benchmark::kMillisecond);
