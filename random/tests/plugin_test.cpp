// A plugin built with the copy-on-write string, loaded into this program,
// which is built with either string: both use kelvo's libraries in one
// process, each through its own interface, and neither disturbs the other.
#include "plugin_report.hpp"
#include "random_test_support.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cerrno>
#include <string>

TEST(CopyOnWritePlugin, WorksBesideTheProgramsOwnInterface)
{
    // Global, so that its names would interpose on the program's if any of
    // the two interfaces shared one.
    void* const plugin = ::dlopen(KELVO_COW_PLUGIN, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(plugin, nullptr) << ::dlerror();
    auto const report =
        reinterpret_cast<std::size_t (*)(char const*, char*, std::size_t)>(::dlsym(plugin, "kelvo_plugin_report"));
    auto const system_category = reinterpret_cast<void const* (*)()>(::dlsym(plugin, "kelvo_plugin_system_category"));
    ASSERT_NE(report, nullptr);
    ASSERT_NE(system_category, nullptr);

    random_test::scratch_dir const dir;
    std::string const path = dir.file("missing");
    std::string const expected = random_test::failure_text("cannot open", path, "No such file or directory", ENOENT) +
                                 "|system|2|No such file or directory|system category|1.50 0.75 50.0";
    EXPECT_EQ(plugin_report(path), expected);
    char text[1024];
    ASSERT_LT(report(path.c_str(), text, sizeof text), sizeof text);
    EXPECT_EQ(std::string(text), expected);
    EXPECT_EQ(plugin_report(path), expected);

    // The singletons exist once per interface.
#if _GLIBCXX_USE_CXX11_ABI
    EXPECT_NE(system_category(), &kelvo::system::system_category());
#else
    EXPECT_EQ(system_category(), &kelvo::system::system_category());
#endif
    EXPECT_EQ(::dlclose(plugin), 0);
}
