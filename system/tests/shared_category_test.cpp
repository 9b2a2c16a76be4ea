// Two libraries that each contain the system category, loaded privately into
// one process, see a single system category object.
#include <kelvo/system/error_code.hpp>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using kelvo::system::error_category;
using kelvo::system::error_code;

struct probe {
    void* handle;
    error_category const* (*system_category)();
    void (*failure)(error_code&);
};

probe load(char const* path)
{
    // RTLD_LOCAL: nothing of one library is visible to the other's lookup,
    // so only the process-unique binding can join their objects.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << dlerror();
    if (!handle)
        return {nullptr, nullptr, nullptr};
    return {handle, reinterpret_cast<error_category const* (*)()>(dlsym(handle, "kelvo_probe_system_category")),
            reinterpret_cast<void (*)(error_code&)>(dlsym(handle, "kelvo_probe_failure"))};
}

TEST(SharedSystemCategory, TwoLibrariesShareOneObject)
{
    probe const a = load(KELVO_PROBE_A);
    probe const b = load(KELVO_PROBE_B);
    ASSERT_TRUE(a.system_category && a.failure && b.system_category && b.failure);
    EXPECT_EQ(a.system_category(), b.system_category());

    // Whatever object a code refers to, it equals ours by identifier.
    error_code from_a, from_b;
    a.failure(from_a);
    b.failure(from_b);
    EXPECT_EQ(&from_a.category(), &from_b.category());
    EXPECT_EQ(from_a, error_code(5, kelvo::system::system_category()));
    EXPECT_TRUE(*a.system_category() == kelvo::system::system_category());
    EXPECT_EQ(from_a.what(), error_code(5, kelvo::system::system_category()).what());
}

}  // namespace
