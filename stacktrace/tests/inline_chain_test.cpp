// kelvo_stacktrace_dwarf on the chain module built in each variant of
// debugging information: the inline chain at the lines the module says, the
// frame's own name and line the chain's first entry, the listing showing the
// chain, and the same chain as llvm-symbolizer's where that tool reads the
// variant.
#include <kelvo/stacktrace/crash_report.hpp>
#include <kelvo/stacktrace/inline_chain.hpp>
#include <kelvo/stacktrace/stacktrace.hpp>
#include <kelvo_testing/temp_dir.hpp>

#include "address_text.hpp"
#include "llvm_symbolizer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <link.h>

namespace st = kelvo::stacktrace;

namespace {

using stacktrace_test::ends_with;
using stacktrace_test::text_of;

struct variant {
    char const* name;
    bool has_lines;          // false: names alone, as without debugging information
    bool symbolizer_agrees;  // llvm-symbolizer reads the variant's chain
};

void PrintTo(variant const& v, std::ostream* os)
{
    *os << v.name;
}

// libdw 0.188 reads neither packages of .dwo files nor zstd-compressed
// sections; llvm-symbolizer 14 does not find the .dwo files that gcc names.
variant const variants[] = {
    {"gcc_O2", true, true},
    {"gcc_O3", true, true},
    {"clang_O2", true, true},
    {"clang_O3", true, true},
    {"gcc_split_dwarf4", true, false},
    {"gcc_split_dwarf5", true, false},
    {"clang_split_dwarf4", true, true},
    {"clang_split_dwarf5", true, true},
    {"clang_line_tables_only", true, true},
    {"gcc_zlib", true, true},
    {"gcc_debug_link", true, true},
    {"gcc_dwp", false, false},
    {"clang_dwp", false, false},
    {"gcc_zstd", false, false},
    {"gcc_minidebuginfo", false, false},
};

std::string module_path(variant const& v)
{
    return std::string(CHAIN_MODULES_DIR) + "/" + v.name + "/libchain_" + v.name + ".so";
}

// The live trace, and a crash report of the same stack for the reader.
struct capture {
    st::stacktrace trace = st::stacktrace::from_addresses(nullptr, 0);
    std::string report;
};

int capture_into(void* data)
{
    auto& c = *static_cast<capture*>(data);
    c.trace = st::stacktrace();
    return st::write_crash_report(c.report.c_str()) ? 1 : 0;
}

class InlineChain : public ::testing::TestWithParam<variant> {
protected:
    void SetUp() override
    {
        handle = ::dlopen(module_path(GetParam()).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << ::dlerror();
        using entry_function = int (*)(int (*)(void*), void*);
        auto const entry = reinterpret_cast<entry_function>(::dlsym(handle, "chain_entry"));
        ASSERT_NE(entry, nullptr);
        for (char const* name : {"chain_innermost_line", "chain_middle_line", "chain_entry_line"}) {
            auto const line = static_cast<int const*>(::dlsym(handle, name));
            ASSERT_NE(line, nullptr) << name;
            lines.push_back(static_cast<std::size_t>(*line));
        }
        ASSERT_TRUE(dir.ok());
        captured.report = dir.file("chain.crash");
        ASSERT_EQ(entry(capture_into, &captured), 5);
        // The one frame in the module: the call of the callback.
        for (st::frame const& f : trace) {
            Dl_info info = {};
            link_map* map = nullptr;
            if (::dladdr1(f.address(), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) != 0 && map != nullptr &&
                module_path(GetParam()) == map->l_name) {
                in_module = f;
                relative = reinterpret_cast<std::uintptr_t>(f.address()) - map->l_addr;
            }
        }
        ASSERT_FALSE(in_module.empty()) << st::to_string(trace);
    }

    void TearDown() override
    {
        if (handle != nullptr)
            ::dlclose(handle);
    }

    void* handle = nullptr;
    std::vector<std::size_t> lines;  // innermost, middle, entry
    kelvo_testing::temp_dir dir;
    capture captured;
    st::stacktrace& trace = captured.trace;
    st::frame in_module;
    std::uintptr_t relative = 0;
};

TEST_P(InlineChain, AtTheLinesOfTheSourceAndAsTheFrameSaysIt)
{
    std::vector<st::inline_frame> const chain = st::inline_chain(in_module);
    ASSERT_FALSE(chain.empty());
    if (!GetParam().has_lines) {
        ASSERT_EQ(chain.size(), 1u) << text_of(chain);
        EXPECT_EQ(chain[0].function, "chain_entry");
        EXPECT_EQ(chain[0].file, "");
        EXPECT_EQ(chain[0].line, 0u);
    } else {
        ASSERT_EQ(chain.size(), 3u) << text_of(chain);
        char const* const functions[] = {"innermost", "middle", "chain_entry"};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NE(chain[i].function.find(functions[i]), std::string::npos) << text_of(chain);
            EXPECT_TRUE(ends_with(chain[i].file, "modules/chain.cpp")) << text_of(chain);
            EXPECT_EQ(chain[i].line, lines[i]) << text_of(chain);
        }
    }
    EXPECT_EQ(in_module.name(), chain[0].function);
    EXPECT_EQ(in_module.source_file(), chain[0].file);
    EXPECT_EQ(in_module.source_line(), chain[0].line);
}

TEST_P(InlineChain, ListedWithALinePerInlinedCall)
{
    std::vector<st::inline_frame> const chain = st::inline_chain(in_module);
    ASSERT_FALSE(chain.empty());
    std::string expected = st::to_string(in_module) + "\n";
    for (std::size_t i = 1; i < chain.size(); ++i)
        expected += "    inlined into " + chain[i].function + " at " + chain[i].file + ":" +
                    std::to_string(chain[i].line) + "\n";
    std::string const listing = st::to_string(trace);
    EXPECT_NE(listing.find("# " + expected), std::string::npos) << listing;
}

TEST_P(InlineChain, AsLlvmSymbolizerGivesIt)
{
    if (!GetParam().symbolizer_agrees)
        GTEST_SKIP() << "llvm-symbolizer does not read this variant";
    auto const answers = stacktrace_test::ask_llvm_symbolizer(module_path(GetParam()), {relative});
    ASSERT_EQ(answers.size(), 1u) << "llvm-symbolizer (Debian package llvm) gave no answer";
    std::vector<st::inline_frame> const& theirs = answers[0];
    std::vector<st::inline_frame> const ours = st::inline_chain(in_module);
    EXPECT_TRUE(stacktrace_test::same_chain(ours, theirs)) << "ours:\n"
                                                           << text_of(ours) << "llvm-symbolizer:\n"
                                                           << text_of(theirs);
}

// The crash report reader, as kelvo-stacktrace uses it, gives the frame and
// its chain as the live back end does.
TEST_P(InlineChain, TheSameFromACrashReport)
{
    std::vector<st::inline_frame> const chain = st::inline_chain(in_module);
    ASSERT_FALSE(chain.empty());
    st::crash_report const report = st::crash_report::load(captured.report.c_str());
    std::vector<st::crash_frame_chain> const described = st::describe_with_inline_chains(report);
    std::size_t found = 0;
    for (std::size_t i = 0; i < described.size(); ++i) {
        st::crash_report::frame const& f = report.frames()[i];
        if (f.module == st::crash_report::no_module || report.modules()[f.module].path != module_path(GetParam()))
            continue;
        ++found;
        std::vector<st::inline_frame> read = {
            {described[i].frame.function, described[i].frame.file, described[i].frame.line}};
        read.insert(read.end(), described[i].inlined_into.begin(), described[i].inlined_into.end());
        EXPECT_TRUE(stacktrace_test::same_chain(read, chain)) << "read:\n"
                                                              << text_of(read) << "live:\n"
                                                              << text_of(chain) << described[i].frame.problem;
    }
    EXPECT_EQ(found, 1u);
}

INSTANTIATE_TEST_SUITE_P(Variants, InlineChain, ::testing::ValuesIn(variants),
                         [](const ::testing::TestParamInfo<variant>& info) { return info.param.name; });

// The frame below main's caller is the program's start code, which has no
// line information however near it lies to code that has.
TEST(InlineChainEnds, NoLineOutsideEveryFunction)
{
    st::stacktrace const trace;
    ASSERT_GT(trace.size(), 2u);
    for (st::frame const& f : trace) {
        std::string const name = f.name();
        if (name == "_start") {
            EXPECT_EQ(f.source_file(), "") << name;
            EXPECT_EQ(f.source_line(), 0u) << name;
            EXPECT_EQ(st::inline_chain(f).size(), 1u) << name;
        }
    }
}

TEST(InlineChainEnds, NothingForTheEmptyFrame)
{
    EXPECT_TRUE(st::inline_chain(st::frame()).empty());
}

}  // namespace
