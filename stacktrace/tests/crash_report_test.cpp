// Crash reports written and read in this process: what a report holds, which
// files the reader refuses, where the writer must fail cleanly, and the
// writer inside a handler that interrupts malloc.
#include "crash_format.hpp"
#include "crash_report_builder.hpp"
#include "debuginfod_listener.hpp"
#include "modules/modules.hpp"
#include <kelvo_testing/temp_dir.hpp>

#include <kelvo/stacktrace/crash_report.hpp>
#include <kelvo/stacktrace/detail/config.hpp>
#include <kelvo/system/system_error.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace st = kelvo::stacktrace;
namespace format = kelvo::stacktrace::detail::crash_format;

namespace crash_report_probe {

// Line number of the write_crash_report call in write_here, set by each call of write_here;
// HoldsTheProcessFramesAndModules expects it as the source line of the innermost frame.
int g_write_line = 0;

// External, so that the report names it.
KELVO_STACKTRACE_NOINLINE bool write_here(int fd)
{
    // __LINE__ is the number of this line, so + 1 names the line of the call below. The two
    // statements must stay adjacent, or the expected line no longer matches the one in the report.
    g_write_line = __LINE__ + 1;
    bool const written = st::write_crash_report(fd);
    asm volatile("" ::: "memory");  // keeps this frame: no tail call
    return written;
}

}  // namespace crash_report_probe

namespace {

std::string read_file(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(std::string const& path, std::string const& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The path that the kernel gives for the running program, which the tests match against module
// paths in the report. readlink writes no terminating null, so the length comes from n; a failure
// gives an empty string.
std::string own_executable()
{
    char buffer[4096];
    ssize_t const n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
}

// A report of this process, written from write_here.
class CrashReportFile : public testing::Test {
protected:
    // Each test starts from a fresh report of its own. The file stays on disk for load, and bytes
    // holds the same content so that tests can patch or cut copies of it.
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        path = dir.file("report.crash");
        int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_NE(fd, -1);
        // Writing through write_here gives frame 0 a known function and line. A fatal failure here
        // also keeps the test body from running on an incomplete report.
        ASSERT_TRUE(crash_report_probe::write_here(fd)) << std::strerror(errno);
        ::close(fd);
        bytes = read_file(path);
    }

    // The offset of the first record of `type` in the file, or 0.
    std::size_t first_record(std::uint32_t type) const
    {
        std::size_t at = sizeof(format::file_header);
        while (at + sizeof(format::record_header) <= bytes.size()) {
            format::record_header record;
            std::memcpy(&record, bytes.data() + at, sizeof record);
            if (record.type == type)
                return at;
            at += sizeof record + format::padded(record.length);
        }
        return 0;
    }

    // The offset of the module record of `module_path` in the file, or 0.
    std::size_t module_record(std::string const& module_path) const
    {
        std::size_t at = sizeof(format::file_header);
        while (at + sizeof(format::record_header) <= bytes.size()) {
            format::record_header record;
            std::memcpy(&record, bytes.data() + at, sizeof record);
            if (record.type == format::module_record) {
                format::module_payload fields;
                std::memcpy(&fields, bytes.data() + at + sizeof record, sizeof fields);
                std::size_t const path_at = at + sizeof record + sizeof fields + fields.build_id_length;
                if (bytes.compare(path_at, fields.path_length, module_path) == 0)
                    return at;
            }
            at += sizeof record + format::padded(record.length);
        }
        return 0;
    }

    kelvo_testing::temp_dir dir;
    std::string path;
    std::string bytes;
};

TEST_F(CrashReportFile, HoldsTheProcessFramesAndModules)
{
    std::time_t const now = std::time(nullptr);
    st::crash_report const report = st::crash_report::load(path.c_str());
    EXPECT_EQ(report.version(), format::version);
    EXPECT_TRUE(report.complete());
    EXPECT_EQ(report.pid(), ::getpid());
    EXPECT_EQ(report.signal_number(), 0);
    EXPECT_EQ(report.fault_address(), nullptr);
    EXPECT_LE(std::abs(report.time_seconds() - std::int64_t(now)), 60);
    EXPECT_LT(report.time_nanoseconds(), 1000000000u);

    ASSERT_GE(report.frames().size(), 2u);
    for (st::crash_report::frame const& f : report.frames()) {
        EXPECT_FALSE(f.interrupted);  // no signal: all return addresses
        if (f.module != st::crash_report::no_module) {
            EXPECT_EQ(f.offset, f.address - report.modules().at(f.module).load_bias);
        }
    }
    st::crash_report::frame const& innermost = report.frames()[0];
    ASSERT_NE(innermost.module, st::crash_report::no_module);
    st::crash_report::module const& program = report.modules()[innermost.module];
    EXPECT_EQ(program.path, own_executable());
    EXPECT_LE(program.start, innermost.address);
    EXPECT_LT(innermost.address, program.end);
    EXPECT_FALSE(program.build_id.empty()) << "the test program was linked without a build id";

    std::vector<st::crash_frame_description> const described = st::describe(report);
    ASSERT_EQ(described.size(), report.frames().size());
    EXPECT_EQ(described[0].function, "crash_report_probe::write_here(int)");
    EXPECT_NE(described[0].file.find("crash_report_test.cpp"), std::string::npos) << described[0].file;
    EXPECT_EQ(described[0].line, std::size_t(crash_report_probe::g_write_line));
    EXPECT_EQ(described[0].problem, "");

    std::string const listing = st::to_string(report);
    EXPECT_EQ(listing.rfind("crash report of process " + std::to_string(::getpid()), 0), 0u) << listing;
    EXPECT_NE(listing.find("\n 0# crash_report_probe::write_here(int) at "), std::string::npos) << listing;

    st::crash_context context;
    st::crash_report::load(path.c_str(), context);
    EXPECT_EQ(context.thread_id, ::getpid()) << "written on the main thread";
    EXPECT_FALSE(context.thread_name.empty());
    EXPECT_EQ(context.program_path, own_executable());
    ASSERT_FALSE(context.command_line.empty());
    EXPECT_FALSE(context.command_line_cut);
    EXPECT_TRUE(context.registers.empty()) << "no signal, no interrupted registers";
    EXPECT_EQ(st::crash_reason(report, context), "");
    EXPECT_EQ(context.frames_left_out, 0u);
    std::string const with_context = st::to_string(report, context);
    EXPECT_NE(with_context.find("\nthread " + std::to_string(::getpid()) + " \"" + context.thread_name + "\"\n"),
              std::string::npos)
        << with_context;
}

// A report of the writer before threads, reasons and registers were
// recorded: the same version, without those records.
// The first format version, and a report of this one with the thread
// records only.
TEST(CrashReportReader, ReadsAReportOfTheFirstVersionAndOneWithoutTheThreadAndTheProgram)
{
    for (std::uint32_t version : {1u, format::version}) {
        SCOPED_TRACE(version);
        kelvo_testing::temp_dir dir;
        ASSERT_TRUE(dir.ok());
        stacktrace_test::crash_report_builder builder(4242, SIGSEGV, version);
        builder.frames({0x1000, 0x2000});
        std::string const path = dir.file("older.crash");
        write_file(path, builder.finish());

        st::crash_context context;
        context.thread_id = 7;  // what a report loaded before left
        st::crash_details details;
        details.terminate = true;
        st::crash_report const report = st::crash_report::load(path.c_str(), context, details);
        EXPECT_EQ(report.version(), version);
        EXPECT_TRUE(report.complete());
        EXPECT_FALSE(details.terminate);
        EXPECT_TRUE(details.other_threads.empty());
        EXPECT_EQ(report.frames().size(), 2u);
        EXPECT_EQ(context.thread_id, 0);
        EXPECT_EQ(context.thread_name, "");
        EXPECT_EQ(context.signal_code, 0);
        EXPECT_EQ(context.sender_pid, -1);
        EXPECT_TRUE(context.registers.empty());
        EXPECT_EQ(context.program_path, "");
        EXPECT_TRUE(context.command_line.empty());
        EXPECT_EQ(st::crash_reason(report, context), "");
        std::string const listing = st::to_string(report, context, details);
        EXPECT_EQ(listing.find('\n'), listing.find("\n 0# ")) << "no context lines: " << listing;
    }
}

TEST_F(CrashReportFile, SaysWhenAModuleIsMissingOrRebuilt)
{
    std::size_t const record = module_record(own_executable());
    ASSERT_NE(record, 0u);
    format::module_payload fields;
    std::memcpy(&fields, bytes.data() + record + sizeof(format::record_header), sizeof fields);
    std::size_t const build_id_at = record + sizeof(format::record_header) + sizeof fields;
    ASSERT_GT(fields.build_id_length, 0u);

    struct {
        char const* name;
        std::size_t patched_byte;
        char const* want;
    } const cases[] = {
        {"build id", build_id_at, "was rebuilt since the crash (build id differs)"},
        {"path", build_id_at + fields.build_id_length + fields.path_length - 1, "is missing"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string patched = bytes;
        patched[c.patched_byte] = char(patched[c.patched_byte] ^ 0x5A);
        std::string const patched_path = dir.file("patched.crash");
        write_file(patched_path, patched);
        st::crash_report const report = st::crash_report::load(patched_path.c_str());
        std::vector<st::crash_frame_description> const described = st::describe(report);
        ASSERT_FALSE(described.empty());
        EXPECT_EQ(described[0].function, "");
        EXPECT_NE(described[0].problem.find(c.want), std::string::npos) << described[0].problem;
        EXPECT_NE(st::to_string(report).find(c.want), std::string::npos);
    }
}

TEST_F(CrashReportFile, RefusesWhatIsNoReport)
{
    std::size_t const process_end =
        sizeof(format::file_header) + sizeof(format::record_header) + sizeof(format::process_payload);
    std::string future = bytes;
    std::uint32_t const version = format::version + 1;
    std::memcpy(&future[offsetof(format::file_header, version)], &version, sizeof version);
    // Records whose lengths promise more than they hold.
    auto const malformed = [](std::uint32_t type, std::string payload) {
        stacktrace_test::crash_report_builder builder;
        builder.raw_record(format::thread_record, std::string(sizeof(format::thread_payload), '\0'));
        builder.raw_record(type, std::move(payload));
        return builder.finish();
    };
    format::exception_payload const long_type = {format::has_exception, 100, 0, 0};
    std::string const exception(reinterpret_cast<char const*>(&long_type), sizeof long_type);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);

    struct {
        char const* name;
        std::string content;  // written to the file unless it already exists
        char const* want;
        int want_errno;
    } const cases[] = {
        {"empty.crash", "", "empty file", EBADMSG},
        {"foreign.crash", "#!/bin/sh\necho hello\n", "not a crash report", EBADMSG},
        {"header.crash", bytes.substr(0, 12), "not a crash report", EBADMSG},
        {"process.crash", bytes.substr(0, process_end - 1), "truncated", EBADMSG},
        {"modules_first.crash", bytes.substr(0, sizeof(format::file_header)) + bytes.substr(process_end),
         "no process record", EBADMSG},
        {"future.crash", future, "format version 3 is newer than this reader's 2", ENOTSUP},
        {"exception.crash", malformed(format::exception_record, exception + "St9"), "malformed exception record",
         EBADMSG},
        {"thread.crash", malformed(format::thread_record, std::string(sizeof(format::thread_payload), '\0')),
         "malformed thread record", EBADMSG},
        {"fifo", "", "not a regular file", EINVAL},
        {"missing.crash", "", "cannot open", ENOENT},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const file = dir.file(c.name);
        if (std::string(c.name) != "fifo" && std::string(c.name) != "missing.crash")
            write_file(file, c.content);
        try {
            st::crash_report::load(file.c_str());
            ADD_FAILURE() << "loaded";
        } catch (kelvo::system::system_error const& e) {
            std::string const what = e.what();
            EXPECT_NE(what.find(file), std::string::npos) << what;
            EXPECT_NE(what.find(c.want), std::string::npos) << what;
            EXPECT_EQ(e.code().value(), c.want_errno) << what;
        }
    }
}

// The writer puts each section on the file before the next: a process that
// stopped on the way leaves what it finished, cut records dropped.
TEST_F(CrashReportFile, LoadsAReportCutShortAsIncomplete)
{
    st::crash_report const full = st::crash_report::load(path.c_str());
    ASSERT_TRUE(full.complete());
    std::size_t const frames_at = first_record(format::frames_record);
    ASSERT_NE(frames_at, 0u);
    std::size_t const modules_at =
        frames_at + sizeof(format::record_header) + full.frames().size() * sizeof(format::frame_entry);

    struct {
        char const* name;
        std::size_t length;
        std::size_t want_frames;
        bool want_modules;
    } const cases[] = {
        {"after the process",
         sizeof(format::file_header) + sizeof(format::record_header) + sizeof(format::process_payload), 0, false},
        {"before the frames", frames_at, 0, false},
        {"inside the frames", frames_at + sizeof(format::record_header) + 8, 0, false},
        {"after the frames", modules_at, full.frames().size(), false},
        {"before the end", bytes.size() - sizeof(format::record_header), full.frames().size(), true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const cut_path = dir.file("cut.crash");
        write_file(cut_path, bytes.substr(0, c.length));
        st::crash_report const cut = st::crash_report::load(cut_path.c_str());
        EXPECT_FALSE(cut.complete());
        EXPECT_EQ(cut.pid(), full.pid());
        EXPECT_EQ(cut.frames().size(), c.want_frames);
        EXPECT_EQ(cut.modules().size(), c.want_modules ? full.modules().size() : 0u);
        std::string const listing = st::to_string(cut);
        EXPECT_NE(listing.find(", incomplete (the crashed process stopped while writing it)\n"), std::string::npos)
            << listing;
    }
}

TEST_F(CrashReportFile, LoadStaysWithinItsLimits)
{
    struct {
        std::size_t max_frames;
        std::size_t max_map_bytes;
        char const* want;
    } const cases[] = {
        {1, std::size_t(1) << 24, "more frames than the limit of 1"},
        {1 << 16, 64, "module map larger than the limit"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.want);
        try {
            st::crash_report::load(path.c_str(), c.max_frames, c.max_map_bytes);
            ADD_FAILURE() << "loaded";
        } catch (kelvo::system::system_error const& e) {
            EXPECT_NE(std::string(e.what()).find(c.want), std::string::npos) << e.what();
            EXPECT_EQ(e.code().value(), EFBIG);
        }
    }
}

// Callback for module_plain_call: takes the descriptor through a pointer and returns 1 when the
// report was written. It adds a frame between write_here and the plain module.
int write_report_to(void* fd)
{
    return crash_report_probe::write_here(*static_cast<int*>(fd)) ? 1 : 0;
}

// A report of write_here called back through `call`, a module's function;
// loading it fails the test when it was not written.
st::crash_report report_through(int (*call)(int (*)(void*), void*), std::string const& path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_NE(fd, -1) << std::strerror(errno);
    call(write_report_to, &fd);
    ::close(fd);
    return st::crash_report::load(path.c_str());
}

// libdw's standard search asks the servers of DEBUGINFOD_URLS for a module
// without debugging information; the reader must not.
TEST(CrashReportReader, NeverAsksADebuginfodServer)
{
    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    // A frame in a module without debugging information.
    st::crash_report const report = report_through(module_plain_call, dir.file("through_plain.crash"));

    stacktrace_test::debuginfod_listener server;
    ASSERT_FALSE(server.url().empty()) << "no socket on the loopback interface";
    ::setenv("DEBUGINFOD_URLS", server.url().c_str(), 1);
    ::setenv("DEBUGINFOD_CACHE_PATH", dir.file("cache").c_str(), 1);
    std::vector<st::crash_frame_description> const described = st::describe(report);
    ::unsetenv("DEBUGINFOD_URLS");
    ::unsetenv("DEBUGINFOD_CACHE_PATH");

    ASSERT_GE(described.size(), 2u);
    EXPECT_EQ(described[0].function, "crash_report_probe::write_here(int)");
    EXPECT_EQ(described[1].function, "(anonymous namespace)::write_report_to(void*)");
    ASSERT_GE(described.size(), 3u);
    EXPECT_EQ(described[2].function, "module_plain_call");
    EXPECT_EQ(described[2].file, "");
    EXPECT_EQ(server.connections(), 0);
}

// A forged report may name one file at thousands of places, each holding a
// frame: describing opens the first 1024 and says so of the rest.
TEST(CrashReportReader, DescribesFramesInAtMost1024Modules)
{
    constexpr std::size_t module_count = 1100;
    constexpr std::uint64_t size = 0x200000;
    stacktrace_test::crash_report_builder builder;
    std::vector<std::uint64_t> addresses;
    for (std::size_t i = 0; i < module_count; ++i)
        addresses.push_back((i + 1) * size + 0x1000);
    builder.frames(addresses);
    for (std::size_t i = 0; i < module_count; ++i)
        builder.module((i + 1) * size, (i + 2) * size, (i + 1) * size, own_executable());
    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::string const path = dir.file("one_file_everywhere.crash");
    write_file(path, builder.finish());

    std::vector<st::crash_frame_description> const described = st::describe(st::crash_report::load(path.c_str()));
    ASSERT_EQ(described.size(), module_count);
    EXPECT_NE(described[1023].problem.find("build id differs"), std::string::npos) << described[1023].problem;
    EXPECT_EQ(described[1024].problem, "not described: frames lie in more than 1024 modules");
    EXPECT_EQ(described.back().problem, described[1024].problem);
}

// lld maps every segment of a small library from file offset 0: the module
// is all of them, placed by the first.
TEST(CrashReportWriter, PlacesAModuleLinkedByLldAtItsFirstMapping)
{
    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    st::crash_report const report = report_through(module_inner::call, dir.file("through_inner.crash"));
    Dl_info inner = {};
    ASSERT_NE(::dladdr(reinterpret_cast<void const*>(&module_inner::call), &inner), 0);
    ASSERT_GE(report.frames().size(), 3u);
    st::crash_report::frame const& in_inner = report.frames()[2];
    ASSERT_NE(in_inner.module, st::crash_report::no_module);
    st::crash_report::module const& module = report.modules()[in_inner.module];
    EXPECT_NE(module.path.find("libstacktrace_module_inner.so"), std::string::npos) << module.path;
    EXPECT_EQ(module.load_bias, reinterpret_cast<std::uintptr_t>(inner.dli_fbase));
    EXPECT_EQ(module.start, reinterpret_cast<std::uintptr_t>(inner.dli_fbase));
    EXPECT_LT(in_inner.address, module.end);
    std::vector<st::crash_frame_description> const described = st::describe(report);
    EXPECT_NE(described[2].file.find("inner.cpp"), std::string::npos) << st::to_string(report);
}

// A report at the default limits: as many modules as fit (nameless, the
// smallest record), one page each with a page of gap after it, and frames in
// a few of them and in the gaps. Matching each frame against each module
// takes a minute; the timeout of the test entry that runs this one alone is
// the check (see CMakeLists.txt).
TEST(CrashReportReader, LoadsAReportAtTheDefaultLimits)
{
    constexpr std::size_t frame_count = 1 << 16;
    constexpr std::size_t file_limit = frame_count * sizeof(format::frame_entry) + (std::size_t(1) << 24) + 1024;
    constexpr std::size_t module_bytes = sizeof(format::record_header) + sizeof(format::module_payload);
    constexpr std::uint64_t page = 0x1000;
    stacktrace_test::crash_report_builder builder;
    std::size_t const module_count =
        (file_limit - builder.size() - 2 * sizeof(format::record_header) - frame_count * sizeof(format::frame_entry)) /
        module_bytes;
    ASSERT_GT(module_count, 5 * frame_count);
    // Module i starts at page 2i + 2. Frame i lies in module 5i, 16 bytes in,
    // or for all but one in 64 frames in the gap after it. The modules are listed
    // from the highest address down, as no writer lists them.
    auto const module_start = [](std::size_t i) { return (2 * i + 2) * page; };
    std::vector<std::uint64_t> addresses(frame_count);
    for (std::size_t i = 0; i < frame_count; ++i)
        addresses[i] = module_start(5 * i) + (i % 64 == 0 ? 0 : page) + 16;
    builder.frames(addresses);
    for (std::size_t i = module_count; i-- > 0;)
        builder.module(module_start(i), module_start(i) + page, module_start(i) - 0x100, "");
    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::string const path = dir.file("limits.crash");
    write_file(path, builder.finish());

    st::crash_report const report = st::crash_report::load(path.c_str());
    ASSERT_EQ(report.frames().size(), frame_count);
    ASSERT_EQ(report.modules().size(), module_count);
    for (std::size_t i = 0; i < frame_count; ++i) {
        st::crash_report::frame const& f = report.frames()[i];
        if (i % 64 != 0) {
            ASSERT_EQ(f.module, st::crash_report::no_module) << "frame " << i;
            continue;
        }
        ASSERT_EQ(f.module, module_count - 1 - 5 * i) << "frame " << i;
        ASSERT_EQ(f.offset, 0x100u + 16) << "frame " << i;
    }
}

TEST(CrashReportWriter, DoesNotFollowASymlinkAtThePath)
{
    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::string const target = dir.file("precious");
    std::string const link = dir.file("report.crash");
    write_file(target, "keep me");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

    errno = 0;
    EXPECT_FALSE(st::write_crash_report(link.c_str()));
    // ELOOP is what open gives for a symbolic link as the last path component under O_NOFOLLOW.
    EXPECT_EQ(errno, ELOOP);
    // The target was neither truncated nor overwritten.
    EXPECT_EQ(read_file(target), "keep me");
}

TEST(CrashReportWriter, FailsCleanlyOnAFullDiskOrAClosedDescriptor)
{
    int const full = ::open("/dev/full", O_WRONLY);
    ASSERT_NE(full, -1) << "/dev/full is missing";
    int const closed = ::dup(full);
    ::close(closed);

    struct {
        char const* name;
        bool (*write)(int fd);
        int fd;
        int want_errno;
    } const cases[] = {
        {"descriptor of /dev/full", [](int fd) { return st::write_crash_report(fd); }, full, ENOSPC},
        {"path /dev/full", [](int) { return st::write_crash_report("/dev/full"); }, -1, ENOSPC},
        {"closed descriptor", [](int fd) { return st::write_crash_report(fd, SIGSEGV, &fd); }, closed, EBADF},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        EXPECT_FALSE(c.write(c.fd));
        EXPECT_EQ(errno, c.want_errno);
    }
    ::close(full);
}

// Whether `child` ended within 30 s, far beyond a normal run; one that did
// not is killed.
bool ended_in_time(pid_t child, int& status)
{
    pid_t waited = 0;
    for (int i = 0; i < 300 && waited == 0; ++i) {
        waited = ::waitpid(child, &status, WNOHANG);
        if (waited == 0)
            ::usleep(100 * 1000);
    }
    if (waited == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    return waited == child;
}

// State of the child that interrupts malloc; plain globals, as a handler needs.
int g_report_fd = -1;
// Written by the handler and read by the malloc loop, hence volatile and of a type that a handler
// may write in one piece.
volatile sig_atomic_t g_reports = 0;
volatile sig_atomic_t g_failures = 0;

void write_report_on_signal(int signal_number, siginfo_t*, void*)
{
    // The handler can land between a call and its caller's look at errno, so the interrupted code
    // must find the value unchanged.
    int const saved_errno = errno;
    // Each report replaces the last one. ftruncate does not move the file offset, so without the
    // seek the next report would start at the old offset, behind a gap of zero bytes.
    if (::lseek(g_report_fd, 0, SEEK_SET) != 0 || ::ftruncate(g_report_fd, 0) != 0 ||
        !st::write_crash_report(g_report_fd, signal_number, nullptr))
        g_failures = g_failures + 1;
    // Failed writes count too, so the loop that waits for this number ends either way.
    g_reports = g_reports + 1;
    errno = saved_errno;
}

// A writer that allocated or locked would deadlock or corrupt the heap when
// the signal lands inside malloc or free, where the loop spends its time.
// Run with malloc's per-thread cache off (see CMakeLists.txt), so that every
// allocation takes the arena lock and one from the handler hangs for sure.
TEST(CrashReportWriter, IsSafeInAHandlerThatInterruptsMalloc)
{
    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    std::string const path = dir.file("interrupted.crash");
    constexpr int wanted_reports = 2000;

    pid_t const child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // In memory: a file system's truncation would cost more than the report.
        g_report_fd = ::memfd_create("report", 0);
        struct sigaction action = {};
        action.sa_sigaction = write_report_on_signal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGPROF, &action, nullptr);
        // A thread, not a timer: interval timers tick too coarsely for
        // thousands of interruptions in a second.
        std::atomic<bool> done{false};
        pthread_t const main_thread = ::pthread_self();
        std::thread interrupter([&] {
            timespec const pause = {0, 20 * 1000};
            while (!done.load()) {
                ::pthread_kill(main_thread, SIGPROF);
                ::nanosleep(&pause, nullptr);
            }
        });
        std::size_t size = 1;
        while (g_reports < wanted_reports) {
            void* volatile block = std::malloc(size);
            static_cast<char*>(block)[0] = 1;
            std::free(block);
            size = size * 7 % 40000 + 1;  // small and large blocks, several bins
        }
        done.store(true);
        interrupter.join();
        // The last report, for the parent to read.
        std::string last(std::size_t(::lseek(g_report_fd, 0, SEEK_END)), '\0');
        bool const copied = ::pread(g_report_fd, last.data(), last.size(), 0) == ssize_t(last.size());
        write_file(path, last);
        _exit(g_failures == 0 && copied ? 0 : 1);
    }

    int status = 0;
    ASSERT_TRUE(ended_in_time(child, status)) << "the child hung: the writer blocked inside a handler";
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a write from the handler failed";

    st::crash_report const report = st::crash_report::load(path.c_str());
    EXPECT_EQ(report.signal_number(), SIGPROF);
    ASSERT_FALSE(report.frames().empty());
    EXPECT_TRUE(report.frames()[0].interrupted) << "the report must start at the interrupted frame";
    st::crash_context context;
    st::crash_report::load(path.c_str(), context);
    EXPECT_EQ(context.thread_id, std::int64_t(child)) << "written on the child's main thread";
    EXPECT_FALSE(context.program_path.empty());
}

}  // namespace

namespace {

// Threads that allocate and free without end, as a busy service does.
[[noreturn]] void churn_the_heap()
{
    std::size_t size = 1;
    for (;;) {
        void* volatile block = std::malloc(size);
        static_cast<char*>(block)[0] = 1;
        std::free(block);
        size = size * 7 % 40000 + 1;
    }
}

// The crash handler's writer and the other threads' answers, with every
// thread inside malloc or free when the signal lands: the main thread is
// sent SIGSEGV by a thread of its own while all of them churn the heap.
TEST(CrashReportWriter, ReportsEveryThreadWhileTheyAreInsideMalloc)
{
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        kelvo_testing::temp_dir dir;
        ASSERT_TRUE(dir.ok());
        std::string const path = dir.file("busy.crash");
        pid_t const child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            ::signal(SIGSEGV, SIG_DFL);  // a sanitizer's handler would end the child after the report
            if (!st::install_crash_handler(path.c_str()) || !st::report_every_thread(true))
                _exit(5);
            pid_t const main_thread = ::gettid();
            for (int i = 0; i < 3; ++i)
                std::thread(churn_the_heap).detach();
            std::thread([main_thread, round] {
                ::usleep(useconds_t(1000 + round * 1500));
                ::syscall(SYS_tgkill, ::getpid(), main_thread, SIGSEGV);
            }).detach();
            churn_the_heap();
        }
        int status = 0;
        ASSERT_TRUE(ended_in_time(child, status)) << "the child hung: the writer or an answer blocked inside a handler";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;

        st::crash_context context;
        st::crash_details details;
        st::crash_report const report = st::crash_report::load(path.c_str(), context, details);
        EXPECT_TRUE(report.complete());
        EXPECT_EQ(context.thread_id, std::int64_t(child));
        std::size_t answered = 0;
        for (st::crash_thread const& thread : details.other_threads)
            answered += thread.answered && !thread.crashed && !thread.frames.empty() && !thread.registers.empty();
        // The three churning threads, and the sender unless it was gone.
        EXPECT_GE(answered, 3u) << st::to_string(report, context, details);
    }
}

}  // namespace
