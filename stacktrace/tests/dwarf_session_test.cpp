// A copy-on-write program and a C++11-string module in it both describe
// frames through the dwarf back end: one libdw session serves them both.
#include <kelvo/stacktrace/frame.hpp>

#include <gtest/gtest.h>

#include <elfutils/libdwfl.h>

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <string>

extern "C" std::size_t dwarf_cxx11_source_line(void const* address);
extern "C" void dwarf_cxx11_source_file(void const* address, char* buffer, std::size_t size);

namespace {

std::atomic<int> g_sessions_begun{0};

__attribute__((noinline)) void described_function()
{
    asm volatile("");
}

}  // namespace

// Exported from the program, so that the back end's calls come here first.
extern "C" Dwfl* dwfl_begin(Dwfl_Callbacks const* callbacks)
{
    static auto const next = reinterpret_cast<Dwfl* (*)(Dwfl_Callbacks const*)>(::dlsym(RTLD_NEXT, "dwfl_begin"));
    ++g_sessions_begun;
    return next ? next(callbacks) : nullptr;
}

namespace {

TEST(DwarfSession, BothStringInterfacesShareTheProcesssOne)
{
    void const* const address = reinterpret_cast<void const*>(&described_function);
    kelvo::stacktrace::frame const f(address);
    std::string const file = f.source_file();
    EXPECT_NE(file.find("dwarf_session_test.cpp"), std::string::npos) << file;
    char cxx11_file[4096];
    dwarf_cxx11_source_file(address, cxx11_file, sizeof cxx11_file);
    EXPECT_EQ(cxx11_file, file);
    EXPECT_EQ(dwarf_cxx11_source_line(address), f.source_line());
    EXPECT_NE(f.source_line(), 0u);
    EXPECT_EQ(g_sessions_begun.load(), 1);
}

}  // namespace
