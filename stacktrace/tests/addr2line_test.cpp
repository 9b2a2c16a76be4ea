// kelvo_stacktrace_addr2line: source lines from the tool with the retry on the
// module-relative address, the parsing of its answers and of the memory map,
// and what is left when the tool is missing. Each tool run is a process: few.
#include "addr2line.hpp"

#include <kelvo/stacktrace/frame.hpp>

#include "address_text.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace st = kelvo::stacktrace;
using st::frame;

// External and exported by the test program, so that dladdr can name it.
namespace addr2line_probe {

KELVO_STACKTRACE_NOINLINE int known_function(int x)
{
    asm volatile("" : "+r"(x));
    return x + 1;
}

}  // namespace addr2line_probe

namespace {

using stacktrace_test::ends_with;
using stacktrace_test::module_of;

// Internal linkage: no dynamic symbol, so only the tool can name it.
KELVO_STACKTRACE_NOINLINE int hidden_function(int x)
{
    asm volatile("" : "+r"(x));
    return x - 1;
}

void const* known()
{
    return reinterpret_cast<void const*>(&addr2line_probe::known_function);
}
void const* hidden()
{
    return reinterpret_cast<void const*>(&hidden_function);
}
// A function of the library under test: position-independent, loaded high.
void const* in_library()
{
    return ::dlsym(RTLD_DEFAULT, "_ZNK5kelvo10stacktrace5frame11source_lineEv");
}
void const* nowhere()
{
    return reinterpret_cast<void const*>(16);
}

// What kelvo_stacktrace_basic says of an address: its name or hexadecimal
// form, then its module.
std::string basic_description(void const* address)
{
    std::string text = st::detail::dladdr_symbol_name(address);
    if (text.empty())
        st::detail::append_hex_address(text, address);
    Dl_info info = {};
    if (::dladdr(address, &info) && info.dli_fname != nullptr)
        text += std::string(" in ") + info.dli_fname;
    return text;
}

TEST(Addr2lineFrame, PositionIndependentCodeNeedsTheSecondQuestion)
{
    ASSERT_NE(in_library(), nullptr);
    // The library's file knows the function only by its address less the
    // load bias: the first question has no answer, the back end's has one.
    EXPECT_EQ(st::detail::file_from_output(st::detail::addr2line("-e", in_library())), "");
    EXPECT_TRUE(ends_with(frame(in_library()).source_file(), "stacktrace/src/describe/addr2line.cpp"));
    EXPECT_GT(frame(in_library()).source_line(), 0u);
}

TEST(Addr2lineParsing, ToolAnswers)
{
    struct {
        char const* output;
        char const* function;  // as from "-fe"
        char const* file;      // as from "-e"
        std::size_t line;
        char const* location;  // as from "-Cpe"
    } const cases[] = {
        {"/src/a.cpp:42", "/src/a.cpp:42", "/src/a.cpp", 42, "/src/a.cpp:42"},
        {"/src/a.cpp:42 (discriminator 3)", "/src/a.cpp:42 (discriminator 3)", "/src/a.cpp", 0,
         "/src/a.cpp:42 (discriminator 3)"},
        {"??:0", "??:0", "", 0, ""},
        {"??:?", "??:?", "", 0, ""},
        {"/src/a.cpp:?", "/src/a.cpp:?", "/src/a.cpp", 0, "/src/a.cpp:?"},
        {"/src/a.cpp:+5", "/src/a.cpp:+5", "/src/a.cpp", 0, "/src/a.cpp:+5"},
        {"C:/src/a.cpp:7", "C:/src/a.cpp:7", "C:/src/a.cpp", 7, "C:/src/a.cpp:7"},  // the last colon
        {"_ZN1a1bEv\n/src/a.cpp:7", "a::b()", "_ZN1a1bEv\n/src/a.cpp", 7, "_ZN1a1bEv\n/src/a.cpp:7"},
        {"main\n/src/m.c:3", "main", "main\n/src/m.c", 3, "main\n/src/m.c:3"},
        {"??\n??:0", "", "??\n??", 0, ""},
        {"??", "", "", 0, ""},
        {"", "", "", 0, ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(st::detail::function_from_output(c.output), c.function);
        EXPECT_EQ(st::detail::file_from_output(c.output), c.file);
        EXPECT_EQ(st::detail::line_from_output(c.output), c.line);
        EXPECT_EQ(st::detail::location_from_output(c.output), c.location);
    }
}

TEST(Addr2lineMaps, HexadecimalText)
{
    EXPECT_EQ(st::detail::hex_str_to_int("7f00a0"), 0x7F00A0u);
    EXPECT_EQ(st::detail::hex_str_to_int("ffffffffffffffff"), std::numeric_limits<std::uint64_t>::max());
    for (char const* bad : {"7f00zz", "", "10000000000000000", "7f00 "}) {
        SCOPED_TRACE(bad);
        try {
            st::detail::hex_str_to_int(bad);
            ADD_FAILURE() << "no exception";
        } catch (std::invalid_argument const& e) {
            EXPECT_EQ(std::string(e.what()), std::string("can't convert '") + bad + "' to hex");
        }
    }
}

TEST(Addr2lineMaps, ParsesTheFirstThreeFields)
{
    struct {
        char const* line;
        std::uint64_t start, end, offset;
    } const cases[] = {
        {"7f00a000-7f00b000 r-xp 00001000 08:01 1234   /usr/lib/x.so", 0x7F00A000, 0x7F00B000, 0x1000},
        {"10-20 r--p 0", 0x10, 0x20, 0},
        {"7f00a000-7f00b000 r-xp", 0, 0, 0},  // fewer than three fields
        {"7f00a000-7f00b000", 0, 0, 0},
        {"", 0, 0, 0},
        {"7f00a000 r-xp 00001000", 0, 0, 0},  // no end of range
        {"zz-20 r--p 0", 0, 0, 0},            // not hexadecimal
        {"10-20 r--p 0x", 0, 0, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line);
        st::detail::mapping_record const m = st::detail::parse_proc_maps_line(c.line);
        EXPECT_EQ(m.start, c.start);
        EXPECT_EQ(m.end, c.end);
        EXPECT_EQ(m.offset, c.offset);
    }
}

TEST(Addr2lineMaps, LoadBaseOfTheHoldingModule)
{
    for (void const* p : {known(), in_library()}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(st::detail::get_own_proc_addr_base(p), reinterpret_cast<std::uintptr_t>(module_of(p).dli_fbase));
    }
    EXPECT_EQ(st::detail::get_own_proc_addr_base(nowhere()), 0u);
}

std::size_t open_descriptors()
{
    std::size_t n = 0;
    for (auto const& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

TEST(Addr2lineTool, LeavesNoChildAndNoDescriptor)
{
    std::size_t const before = open_descriptors();
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(st::to_string(frame(in_library())).find(" at "), std::string::npos);
    EXPECT_EQ(open_descriptors(), before);
    // Every tool run was reaped: no child is left, running or not.
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// Runs in a child that cannot see the tool; sends back every answer.
std::string describe_without_the_tool(std::vector<void const*> const& addresses)
{
    int fds[2];
    if (::pipe(fds) == -1)
        return "pipe failed";
    pid_t const child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // A private mount namespace, so that the bind mount stays ours; a user
        // who is not root gets the right to mount in a user namespace of its own.
        bool const private_mounts = ::unshare(CLONE_NEWNS) == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0;
        if (!private_mounts || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == -1 ||
            ::mount("/dev/null", "/usr/bin/addr2line", nullptr, MS_BIND, nullptr) == -1)
            ::_exit(77);
        if (::access("/usr/bin/addr2line", X_OK) == 0)
            ::_exit(78);
        std::string answers;
        for (void const* p : addresses) {
            frame const f(p);
            answers += st::to_string(f) + "|" + f.name() + "|" + f.source_file() + "|" +
                       std::to_string(f.source_line()) + "\n";
        }
        answers += st::detail::to_string(reinterpret_cast<frame const*>(addresses.data()), addresses.size());
        ssize_t const written = ::write(fds[1], answers.data(), answers.size());
        ::_exit(written == static_cast<ssize_t>(answers.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string answers;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        answers.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child status " + std::to_string(status);
    return answers;
}

TEST(Addr2lineTool, MissingToolGivesTheBasicDescriptions)
{
    std::vector<void const*> const addresses = {known(), hidden(), in_library(), nowhere()};
    std::string const answers = describe_without_the_tool(addresses);
    if (answers == "child status " + std::to_string(77 << 8))
        GTEST_SKIP() << "no private mount namespace here, not even in a user namespace";
    std::string want, listing;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        std::string const description = basic_description(addresses[i]);
        want += description + "|" + st::detail::dladdr_symbol_name(addresses[i]) + "||0\n";
        listing += " " + std::to_string(i) + "# " + description + "\n";
    }
    EXPECT_EQ(answers, want + listing);
}

}  // namespace
