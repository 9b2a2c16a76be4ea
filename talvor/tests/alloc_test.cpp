// Heap use of wfopen's conversions, watched through a replaced operator
// new[]: short names stay on the stack, long ones cost one worst-case array,
// and an allocation failure leaks nothing.
#include <kelvo/talvor/cstdio.hpp>
#include <kelvo_testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

// Only counted while a test watches; the replaced operators serve the whole
// program, the library's conversions included.
bool g_watching = false;
std::vector<std::size_t> g_sizes;
std::size_t g_deletes = 0;
std::size_t g_fail_at = 0;  // 1-based allocation to refuse, 0 for none

struct watch {
    explicit watch(std::size_t fail_at = 0)
    {
        g_sizes.clear();
        g_sizes.reserve(16);
        g_deletes = 0;
        g_fail_at = fail_at;
        g_watching = true;
    }
    ~watch() { g_watching = false; }
};

}  // namespace

void* operator new[](std::size_t n)
{
    if (g_watching) {
        g_sizes.push_back(n);
        if (g_sizes.size() == g_fail_at)
            throw std::bad_alloc();
    }
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete[](void* p) noexcept
{
    if (g_watching && p)
        ++g_deletes;
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    operator delete[](p);
}

TEST(WfopenAllocation, InlineUpTo255BytesThenOneWorstCaseArray)
{
    kelvo_testing::temp_dir dir;
    struct {
        char const* label;
        std::wstring name;
        wchar_t const* mode;
        std::vector<std::size_t> want_sizes;
    } const cases[] = {
        {"255 ASCII", std::wstring(255, L'a'), L"w", {}},
        {"256 ASCII", std::wstring(256, L'b'), L"w", {1025}},
        {"200 x U+00E9", std::wstring(200, L'\u00E9'), L"w", {801}},
        {"15-byte mode", L"short", L"r,ccs=UTF-8xxxx", {}},
        {"16-byte mode", L"short", L"r,ccs=UTF-8xxxxx", {65}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        // Relative names: the directory prefix would change the byte counts.
        std::FILE* f = nullptr;
        {
            watch w;
            f = kelvo::talvor::detail::wfopen(c.name.c_str(), c.mode);
            EXPECT_EQ(g_sizes, c.want_sizes);
            EXPECT_EQ(g_deletes, c.want_sizes.size());
        }
        if (f) {
            std::fclose(f);
            std::remove(std::string(c.name.begin(), c.name.end()).c_str());
        }
    }
}

TEST(WfopenAllocation, FailureWhileConvertingTheModeFreesTheName)
{
    std::wstring const name(300, L'n');
    std::wstring const mode(20, L'r');
    watch w(2);
    EXPECT_THROW(kelvo::talvor::detail::wfopen(name.c_str(), mode.c_str()), std::bad_alloc);
    EXPECT_EQ(g_sizes.size(), 2u);
    EXPECT_EQ(g_deletes, 1u);
}
