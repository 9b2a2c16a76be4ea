// Codes of every category, the coroutine category's among them, cross from
// a module of one string interface to one of the other through
// std::error_code and compare equal to that module's own, both ways.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace {

// Loads the two probe modules at run time and sends codes of five categories between them. The
// exported functions of each module are looked up by name and kept as one table of function
// pointers. One module writes a std::error_code, and the other converts it back and compares it
// with a code it builds itself. These signatures must match the exported functions, because the
// casts from dlsym check nothing.
struct interface_probe {
    void (*code)(int which, int value, std::error_code* out);
    bool (*equals)(std::error_code const* code, int which, int value);
    void (*what)(std::error_code const* code, char* buffer, std::size_t size);
    void (*throw_code)(int which, int value);
};

// A module that does not open gives a table of null pointers, which the test asserts on before it
// calls through one. The handle is never closed, so the functions and the category objects that
// codes refer to stay mapped.
interface_probe load(char const* path)
{
    // Local: both modules define the same names.
    void* const module = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << ::dlerror();
    if (!module)
        return {};
    return {reinterpret_cast<decltype(interface_probe::code)>(::dlsym(module, "interface_probe_code")),
            reinterpret_cast<decltype(interface_probe::equals)>(::dlsym(module, "interface_probe_equals")),
            reinterpret_cast<decltype(interface_probe::what)>(::dlsym(module, "interface_probe_what")),
            reinterpret_cast<decltype(interface_probe::throw_code)>(::dlsym(module, "interface_probe_throw"))};
}

// The text crosses as plain characters in the caller's buffer, so no std::string passes between
// string interfaces. The module cuts it at 255 characters.
std::string what_in(interface_probe const& probe, std::error_code const& code)
{
    char text[256];
    probe.what(&code, text, sizeof text);
    return text;
}

std::string thrown_by(interface_probe const& probe, int which)
{
    try {
        probe.throw_code(which, 1);
    } catch (std::runtime_error const& e) {
        return e.what();
    }
    return "nothing thrown";
}

// Indexed by `which`, in the order of the probe's switch; 4 takes its default case.
char const* const category_names[] = {"generic", "system", "interop", "coroutine", "probe"};

TEST(StringInterfaces, CodesConvertedThroughStdErrorCodeEqualTheOtherInterfacesOwn)
{
    interface_probe const cow = load(KELVO_INTERFACE_PROBE_COW);
    interface_probe const cxx11 = load(KELVO_INTERFACE_PROBE_CXX11);
    ASSERT_TRUE(cow.code && cow.equals && cow.what && cow.throw_code);
    ASSERT_TRUE(cxx11.code && cxx11.equals && cxx11.what && cxx11.throw_code);
    struct direction {
        interface_probe const& from;
        interface_probe const& to;
        char const* name;
    };
    for (direction const& d :
         {direction{cow, cxx11, "copy-on-write to C++11"}, direction{cxx11, cow, "C++11 to copy-on-write"}}) {
        for (int which = 0; which < 5; ++which) {
            SCOPED_TRACE(std::string(d.name) + ", " + category_names[which]);
            std::error_code code;
            d.from.code(which, 7, &code);
            EXPECT_TRUE(d.to.equals(&code, which, 7));
            EXPECT_FALSE(d.to.equals(&code, which, 8));
            // The same value in the neighbouring category must differ, so equality cannot rest on
            // the value alone; for 4 the neighbour wraps round to 0.
            EXPECT_FALSE(d.to.equals(&code, (which + 1) % 5, 7));
            EXPECT_EQ(what_in(d.to, code), what_in(d.from, code));
            EXPECT_EQ(thrown_by(d.from, which), thrown_by(d.to, which));
        }
    }
}

}  // namespace
