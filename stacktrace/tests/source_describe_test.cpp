// What every back end with source lines must say (addr2line, dwarf): names,
// files and lines, the call rather than the return of optimised code, the
// basic form without debugging information, and the same answers from many
// threads at once. The program is built with -g; the back end's own source
// file is given as BACKEND_SOURCE.
#include "call_site_probe.hpp"
#include <kelvo_testing/temp_dir.hpp>

#include <kelvo/stacktrace/detail/capture.hpp>
#include <kelvo/stacktrace/frame.hpp>
#include <kelvo/stacktrace/stacktrace.hpp>

#include "address_text.hpp"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>

namespace st = kelvo::stacktrace;
using st::frame;

// External and exported by the test program, so that dladdr can name it.
namespace source_probe {

// One line, kept so: the test reads the line of this definition.
// clang-format off
std::size_t const known_line = __LINE__ + 1;
KELVO_STACKTRACE_NOINLINE int known_function(int x) { asm volatile("" : "+r"(x)); return x + 1; }
// clang-format on

}  // namespace source_probe

// A C function named like a mangled type: "i" would demangle to "int".
// One line, kept so: the test reads the line of this definition.
// clang-format off
std::size_t const c_function_line = __LINE__ + 1;
extern "C" KELVO_STACKTRACE_NOINLINE int i(int x) { asm volatile("" : "+r"(x)); return x * 3; }
// clang-format on

namespace {

using stacktrace_test::ends_with;
using stacktrace_test::hex;
using stacktrace_test::module_of;

// Internal linkage: no dynamic symbol, so only debugging information names it.
// One line, kept so: the test reads the line of this definition.
// clang-format off
std::size_t const hidden_line = __LINE__ + 1;
KELVO_STACKTRACE_NOINLINE int hidden_function(int x) { asm volatile("" : "+r"(x)); return x - 1; }
// clang-format on

char const this_file[] = "source_describe_test.cpp";

void const* known()
{
    return reinterpret_cast<void const*>(&source_probe::known_function);
}
void const* hidden()
{
    return reinterpret_cast<void const*>(&hidden_function);
}
// Names that the string interface spells: built with the C++11 string, the
// program calls the library's twins, whose classes sit in the ABI namespace,
// and a function that returns a trace carries the ABI tag.
#if _GLIBCXX_USE_CXX11_ABI
char const library_symbol[] = "_ZNK5kelvo10stacktrace5cxx115frame11source_lineEv";
char const library_function[] = "kelvo::stacktrace::cxx11::frame::source_line() const";
char const capture_function[] = "call_site_probe::capture_then_add[abi:cxx11](int&)";
#else
char const library_symbol[] = "_ZNK5kelvo10stacktrace5frame11source_lineEv";
char const library_function[] = "kelvo::stacktrace::frame::source_line() const";
char const capture_function[] = "call_site_probe::capture_then_add(int&)";
#endif
// A function of the library under test: position-independent, loaded high.
void const* in_library()
{
    return ::dlsym(RTLD_DEFAULT, library_symbol);
}
void const* nowhere()
{
    return reinterpret_cast<void const*>(16);
}

TEST(SourceFrame, NameFileAndLine)
{
    ASSERT_NE(in_library(), nullptr);
    struct {
        char const* label;
        void const* address;
        char const* name;
        char const* file_ends;  // nullptr: the file must be empty
        std::size_t line;       // 0 with a file: any line but 0
    } const cases[] = {
        {"exported, in the program", known(), "source_probe::known_function(int)", this_file, source_probe::known_line},
        {"named by debugging information only", hidden(), "(anonymous namespace)::hidden_function(int)", this_file,
         hidden_line},
        {"C function i", reinterpret_cast<void const*>(&i), "i", this_file, c_function_line},
        {"in a shared library", in_library(), library_function, BACKEND_SOURCE, 0},
        {"in no module", nowhere(), "", nullptr, 0},
        {"empty frame", nullptr, "", nullptr, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        frame const f(c.address);
        EXPECT_EQ(f.name(), c.name);
        std::string const file = f.source_file();
        std::size_t const line = f.source_line();
        if (c.file_ends == nullptr) {
            EXPECT_EQ(file, "");
            EXPECT_EQ(line, 0u);
        } else {
            EXPECT_TRUE(ends_with(file, c.file_ends)) << file;
            if (c.line)
                EXPECT_EQ(line, c.line);
            else
                EXPECT_GT(line, 0u);
        }
    }
}

TEST(SourceToString, LocationElseModule)
{
    frame const with_lines(known());
    std::string const location = with_lines.source_file() + ":" + std::to_string(with_lines.source_line());
    // The ELF header at the load base: in the module, without line or symbol.
    Dl_info const library = module_of(in_library());
    void const* const library_base = library.dli_fbase;
    struct {
        char const* label;
        frame f;
        std::string want;
    } const cases[] = {
        {"with a source line", with_lines, "source_probe::known_function(int) at " + location},
        {"named by debugging information only", frame(hidden()),
         "(anonymous namespace)::hidden_function(int) at " + frame(hidden()).source_file() + ":" +
             std::to_string(frame(hidden()).source_line())},
        {"module without lines", frame(library_base), hex(library_base) + " in " + library.dli_fname},
        {"in no module", frame(nowhere()), "0x0000000000000010"},
        {"empty frame", frame(), ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(st::to_string(c.f), c.want);
    }
    frame const listed[3] = {with_lines, frame(hidden()), frame(nowhere())};
    EXPECT_EQ(st::detail::to_string(listed, 3),
              " 0# " + cases[0].want + "\n 1# " + cases[1].want + "\n 2# 0x0000000000000010\n");
}

// The line after the call is what the return address alone would name.
void const* return_address_of(frame const& call_site)
{
    return static_cast<char const*>(call_site.address()) + 1;
}

TEST(SourceCallSite, OptimisedFramesNameTheLineOfTheCall)
{
    int counter = 0;
    st::stacktrace const trace = call_site_probe::capture_then_add(counter);
    ASSERT_FALSE(trace.empty());
    ASSERT_NE(frame(return_address_of(trace[0])).source_line(), call_site_probe::capture_line)
        << "the fixture's return address no longer lies on a later line";
    EXPECT_EQ(trace[0].source_line(), call_site_probe::capture_line);
    EXPECT_EQ(trace[0].name(), capture_function);

    // A raw dump keeps the return addresses; loading it names the calls.
    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    void const* raw[64];
    std::size_t const n = call_site_probe::collect_then_add(raw, 64, counter);
    ASSERT_GT(n, 0u);
    ASSERT_NE(frame(raw[0]).source_line(), call_site_probe::collect_line);
    std::string const path = dir.file("trace.bin");
    ASSERT_EQ(st::detail::dump(path.c_str(), raw, n), n);
    st::stacktrace const loaded = st::stacktrace::from_dump(path.c_str());
    ASSERT_EQ(loaded.size(), n);
    EXPECT_EQ(loaded[0].source_line(), call_site_probe::collect_line);
}

std::string everything_about(std::vector<void const*> const& addresses)
{
    std::string answers;
    for (void const* p : addresses) {
        frame const f(p);
        answers += f.name() + "|" + f.source_file() + "|" + std::to_string(f.source_line()) + "\n";
    }
    return answers + st::detail::to_string(reinterpret_cast<frame const*>(addresses.data()), addresses.size());
}

TEST(SourceThreads, ManyAtOnceAnswerAsOne)
{
    std::vector<void const*> const addresses = {known(), hidden(), in_library(), nowhere()};
    std::string const alone = everything_about(addresses);
    ASSERT_NE(alone.find(this_file), std::string::npos);
    std::vector<std::string> answers(8);
    std::vector<std::thread> threads;
    for (std::string& answer : answers)
        threads.emplace_back([&answer, &addresses] { answer = everything_about(addresses); });
    for (std::thread& t : threads)
        t.join();
    for (std::string const& answer : answers)
        EXPECT_EQ(answer, alone);
}

}  // namespace
