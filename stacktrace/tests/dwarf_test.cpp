// kelvo_stacktrace_dwarf: agreement with llvm-symbolizer on every frame of a trace
// through several modules, the module list following dlopen and dlclose,
// modules without debugging information or with it in a separate file, and
// no child process or network request, ever.
#include "modules/modules.hpp"
#include <kelvo_testing/temp_dir.hpp>

#include <kelvo/stacktrace/frame.hpp>
#include <kelvo/stacktrace/inline_chain.hpp>
#include <kelvo/stacktrace/stacktrace.hpp>

#include "address_text.hpp"
#include "debuginfod_listener.hpp"
#include "llvm_symbolizer.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <link.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace st = kelvo::stacktrace;
using st::frame;

namespace {

using stacktrace_test::ends_with;

int capture_into(void* data)
{
    *static_cast<st::stacktrace*>(data) = st::stacktrace();
    return 1;
}

std::string own_executable()
{
    char path[4096];
    ssize_t const n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

TEST(DwarfAgreement, EveryFrameAndItsInlineChainAsLlvmSymbolizerAtTheCall)
{
    st::stacktrace trace = st::stacktrace::from_addresses(nullptr, 0);
    ASSERT_GT(module_outer::call(capture_into, &trace), 0);
    ASSERT_GT(trace.size(), 8u);

    // Each frame's address as its module's file knows it.
    std::map<std::string, std::vector<std::size_t>> frames_of;
    std::map<std::string, std::vector<std::uintptr_t>> addresses_of;
    for (std::size_t k = 0; k < trace.size(); ++k) {
        Dl_info info = {};
        link_map* map = nullptr;
        ASSERT_NE(::dladdr1(trace[k].address(), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP), 0);
        std::string const module = map->l_name[0] != '\0' ? map->l_name : own_executable();
        frames_of[module].push_back(k);
        addresses_of[module].push_back(reinterpret_cast<std::uintptr_t>(trace[k].address()) - map->l_addr);
    }
    // Modules built here must agree; the system's libraries are compared and
    // listed, but what their debugging information says (if installed at
    // all) is not ours.
    std::string const build_root = BUILD_ROOT;
    std::size_t ours = 0, inlined = 0, mismatches = 0, system_mismatches = 0;
    std::ostringstream report;
    for (auto const& [module, frames] : frames_of) {
        bool const built_here = module.compare(0, build_root.size(), build_root) == 0;
        auto const answers = stacktrace_test::ask_llvm_symbolizer(module, addresses_of[module]);
        ASSERT_EQ(answers.size(), frames.size())
            << "llvm-symbolizer (Debian package llvm) gave no answer for " << module;
        for (std::size_t j = 0; j < frames.size(); ++j) {
            frame const& f = trace[frames[j]];
            std::vector<st::inline_frame> const chain = st::inline_chain(f);
            // The symbolizer names a function without debugging information
            // by its symbol, with no location.
            bool const same = stacktrace_test::same_chain(chain, answers[j]);
            bool const agrees_with_frame =
                !chain.empty() && chain[0].function == f.name() && chain[0].line == f.source_line();
            ours += built_here ? 1 : 0;
            inlined += built_here && chain.size() > 1 ? 1 : 0;
            (built_here ? mismatches : system_mismatches) += same && agrees_with_frame ? 0 : 1;
            report << (same ? "  " : "! ") << frames[j] << ":\n"
                   << stacktrace_test::text_of(chain) << " llvm-symbolizer:\n"
                   << stacktrace_test::text_of(answers[j]);
        }
    }
    EXPECT_GT(ours, 8u);
    EXPECT_GE(inlined, 2u) << report.str();  // the modules' inlined calls
    EXPECT_EQ(mismatches, 0u) << report.str();
    std::printf("%zu frames, %zu built here; mismatches: %zu here, %zu in system libraries\n%s", trace.size(), ours,
                mismatches, system_mismatches, report.str().c_str());
}

TEST(DwarfModules, WithoutDebuggingInformationAsBasic)
{
    void const* const plain = reinterpret_cast<void const*>(&module_plain_function);
    Dl_info info = {};
    ASSERT_NE(::dladdr(plain, &info), 0);
    frame const f(plain);
    EXPECT_EQ(f.name(), "module_plain_function");
    EXPECT_EQ(f.source_file(), "");
    EXPECT_EQ(f.source_line(), 0u);
    EXPECT_EQ(st::to_string(f), std::string("module_plain_function in ") + info.dli_fname);
}

// The late module's function and the line the module says it is on.
struct late_module {
    explicit late_module(char const* path = LATE_MODULE) : handle(::dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    void* handle;
    void const* function = handle ? ::dlsym(handle, "module_late_function") : nullptr;
    int const* line = handle ? static_cast<int const*>(::dlsym(handle, "module_late_line")) : nullptr;
};

// The module's function, named and placed at the line the module says.
void expect_described(late_module const& late)
{
    ASSERT_NE(late.function, nullptr) << ::dlerror();
    ASSERT_NE(late.line, nullptr);
    frame const f(late.function);
    EXPECT_EQ(f.name(), "module_late_function");
    EXPECT_TRUE(ends_with(f.source_file(), "modules/late.cpp")) << f.source_file();
    EXPECT_EQ(f.source_line(), static_cast<std::size_t>(*late.line));
}

TEST(DwarfModules, ReadsTheSeparateFileThatTheDebugLinkNames)
{
    expect_described(late_module(SPLIT_MODULE));
}

// libdw's standard search asks the servers of DEBUGINFOD_URLS for a module
// without debugging information; a stack trace must not.
TEST(DwarfModules, NeverAsksADebuginfodServer)
{
    kelvo_testing::temp_dir cache;
    ASSERT_TRUE(cache.ok());
    stacktrace_test::debuginfod_listener server;
    ASSERT_FALSE(server.url().empty()) << "no socket on the loopback interface";
    // In a child: a module new to the module list, looked at for the first time.
    pid_t const child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ::setenv("DEBUGINFOD_URLS", server.url().c_str(), 1);
        ::setenv("DEBUGINFOD_CACHE_PATH", cache.path().c_str(), 1);
        void* const plain = ::dlopen(PLAIN_LATE_MODULE, RTLD_NOW | RTLD_LOCAL);
        void const* const function = plain ? ::dlsym(plain, "module_plain_function") : nullptr;
        frame const f(function);
        ::_exit(function != nullptr && f.name() == "module_plain_function" && f.source_file().empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the module read otherwise than as without debugging information";
    EXPECT_EQ(server.connections(), 0);
}

// Opted in, the servers of DEBUGINFOD_URLS are asked for what no local file
// has: Debian's debuginfod, serving the module's debugging information.
TEST(DwarfModules, AsksDebuginfodWhenOptedIn)
{
    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    stacktrace_test::debuginfod_server const server(dir, SERVED_DEBUG_DIRECTORY);
    ASSERT_FALSE(server.url().empty()) << "no port on the loopback interface";
    // The build id that the module and its served file share.
    std::string const build_id = stacktrace_test::read_build_id(SERVED_MODULE);
    ASSERT_FALSE(build_id.empty()) << "needs readelf (Debian package binutils)";
    ASSERT_TRUE(server.serves(dir, build_id)) << "debuginfod (Debian package debuginfod) did not serve it";

    // In children: the opt-in is read when the module list is read, as the
    // new module makes it be.
    for (bool const opted_in : {false, true}) {
        SCOPED_TRACE(opted_in ? "opted in" : "not opted in");
        std::string const cache = dir.file(opted_in ? "cache-opted-in" : "cache");
        pid_t const child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            ::setenv("DEBUGINFOD_URLS", server.url().c_str(), 1);
            ::setenv("DEBUGINFOD_CACHE_PATH", cache.c_str(), 1);
            if (opted_in)
                ::setenv("KELVO_STACKTRACE_DEBUGINFOD", "1", 1);
            late_module const late(SERVED_MODULE);
            frame const f(late.function);
            bool const has_line = late.line != nullptr && f.source_line() == static_cast<std::size_t>(*late.line);
            ::_exit(late.function != nullptr && has_line == opted_in ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(std::filesystem::exists(cache), opted_in) << "the client makes its cache before it asks";
    }
}

TEST(DwarfModules, FollowsDlopenAndDlclose)
{
    // The module list is built before the module comes, and the modules
    // known before stay described after it came.
    frame const before(reinterpret_cast<void const*>(&capture_into));
    std::string const described_before = st::to_string(before);
    ASSERT_NE(described_before.find("dwarf_test.cpp:"), std::string::npos) << described_before;
    late_module const late;
    ASSERT_NO_FATAL_FAILURE(expect_described(late));
    EXPECT_EQ(st::to_string(before), described_before);

    ASSERT_EQ(::dlclose(late.handle), 0);
    Dl_info info = {};
    if (::dladdr(late.function, &info) != 0)
        GTEST_SKIP() << "the module stayed loaded after dlclose";
    // Gone from the list too: the address is in no module now.
    frame const f(late.function);
    EXPECT_EQ(f.name(), "");
    EXPECT_EQ(f.source_file(), "");
    EXPECT_EQ(st::to_string(f), stacktrace_test::hex(late.function));
    EXPECT_EQ(st::to_string(before), described_before);
}

// An unload and a load with no description between them: what was said of
// the unloaded module's addresses goes with it all the same, though the new
// module, which has no debugging information, often lies where it was.
TEST(DwarfModules, ForgetsAModuleUnloadedBeforeAnotherCame)
{
    late_module const late;
    ASSERT_NO_FATAL_FAILURE(expect_described(late));
    ASSERT_EQ(::dlclose(late.handle), 0);
    void* const plain = ::dlopen(PLAIN_LATE_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plain, nullptr) << ::dlerror();
    Dl_info info = {};
    bool const late_still_loaded = ::dladdr(late.function, &info) != 0 && !ends_with(info.dli_fname, PLAIN_LATE_MODULE);
    frame const f(late.function);
    std::string const name = f.name();
    std::string const file = f.source_file();
    ::dlclose(plain);
    if (late_still_loaded)
        GTEST_SKIP() << "the module stayed loaded after dlclose";
    EXPECT_NE(name, "module_late_function");
    EXPECT_EQ(file, "");
}

// Each unload takes the module out of the back end's list while the others
// stay as they were read; loaded again, often at the same address, it is
// read afresh, never from what was known of the copy before.
TEST(DwarfModules, ModuleLoadedAgainAfterDlcloseIsReadAgain)
{
    frame const before(reinterpret_cast<void const*>(&capture_into));
    std::string const described_before = st::to_string(before);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        late_module const late(round % 2 == 0 ? LATE_MODULE : SPLIT_MODULE);
        ASSERT_NO_FATAL_FAILURE(expect_described(late));
        ASSERT_EQ(::dlclose(late.handle), 0);
        EXPECT_EQ(st::to_string(before), described_before);
    }
}

// Kills the process at any attempt to make a process or a thread.
bool forbid_new_processes()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 5, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fork, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_vfork, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_execve, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(DwarfModules, NeverStartsAProcess)
{
    pid_t const child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (!forbid_new_processes())
            ::_exit(77);
        // A new module makes the list be read again, then lines are looked up.
        late_module const late;
        frame const f(late.function);
        bool const described = late.line != nullptr && f.source_line() == static_cast<std::size_t>(*late.line) &&
                               st::to_string(f).find(" at ") != std::string::npos;
        ::_exit(described ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no seccomp filter allowed here";
    ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status) << " (SIGSYS: it made a process)";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
