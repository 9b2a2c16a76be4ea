// Files by wide and UTF-8 names, 64-bit positions, and the environment
// functions, each against what the platform itself reports.
#include <kelvo/talvor/convert.hpp>
#include <kelvo/talvor/cstdio.hpp>
#include <kelvo/talvor/cstdlib.hpp>
#include <kelvo_testing/errno.hpp>
#include <kelvo_testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <vector>

using kelvo_testing::call_with_errno;
using kelvo_testing::temp_dir;
namespace talvor = kelvo::talvor;

namespace {

// Creates files through the talvor functions and checks them through the standard library, so that
// an error shared by writing and reading cannot hide. The same approach serves the environment,
// where std::getenv confirms what setenv, unsetenv and putenv did. Failing calls go through
// call_with_errno, which clears errno first, so the value checked comes from that call. Files live
// in a temp_dir for each test, but the environment is shared by the whole process, so the test
// removes the variables it sets. read_all returns a marker text when the file cannot be opened,
// which tells that apart from an empty file.
std::string read_all(char const* name)
{
    std::FILE* f = std::fopen(name, "rb");
    if (!f)
        return "<cannot open>";
    std::string s;
    char buf[256];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

}  // namespace

TEST(Wfopen, OpensFilesByNonAsciiWideNames)
{
    temp_dir dir;
    std::wstring const names[] = {L"caf\u00E9.txt", L"\u65E5\u672C\u8A9E", L"\U0001F600 smile", L"\u0434\u0430"};
    for (auto const& n : names) {
        // The directory path is narrow, so the name is narrowed to join it and the whole path is
        // then widened for the call under test.
        std::string const narrow_name = dir.file(talvor::narrow(n));
        SCOPED_TRACE(narrow_name);
        std::wstring const wide_path = talvor::widen(narrow_name);
        std::FILE* f = talvor::detail::wfopen(wide_path.c_str(), L"w");
        ASSERT_NE(f, nullptr);
        std::fputs("content", f);
        // Closing writes out the buffered text, which the separate read below depends on.
        std::fclose(f);
        // The name on disk is the UTF-8 form, readable by a narrow open.
        EXPECT_EQ(read_all(narrow_name.c_str()), "content");
        std::FILE* g = talvor::fopen(narrow_name.c_str(), "r");
        ASSERT_NE(g, nullptr);
        std::fclose(g);
    }
}

// Names with values that have no UTF-8 form would all open the one file whose
// name has U+FFFD in their place, overwriting each other.
TEST(Wfopen, NamesThatDoNotConvertExactlyAreRefused)
{
    temp_dir dir;
    // This is the file a lossy conversion would reach: each bad path below would turn into exactly
    // this name if its bad value became U+FFFD.
    std::string const existing = dir.file("x\xEF\xBF\xBDy");
    std::FILE* f = std::fopen(existing.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("kept", f);
    std::fclose(f);
    for (wchar_t const bad : {wchar_t(0xD800), wchar_t(0xDFFF), wchar_t(0x110000), wchar_t(-1)}) {
        SCOPED_TRACE(testing::Message() << std::hex << "value 0x" << static_cast<std::uint32_t>(bad));
        std::wstring const path = talvor::widen(dir.file("x")) + bad + L"y";
        // With a replaced name each mode would succeed on the existing file: "w" would empty it,
        // "a" would open it for appending and "r" would simply open it.
        for (wchar_t const* mode : {L"w", L"a", L"r"}) {
            auto const r = call_with_errno([&] { return talvor::fopen(path.c_str(), mode); });
            EXPECT_EQ(r.value, nullptr);
            EXPECT_EQ(r.error, EILSEQ);
            if (r.value)
                std::fclose(r.value);
        }
    }
    EXPECT_EQ(read_all(existing.c_str()), "kept");
    // Exactly one entry means that no refused call left a file behind, under this or another name.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"x\xEF\xBF\xBDy"}) << "a file was created";
    // U+FFFD itself and the ends of the valid ranges still open.
    for (wchar_t const good : {wchar_t(0xFFFD), wchar_t(0xD7FF), wchar_t(0xE000), wchar_t(0x10FFFF)}) {
        SCOPED_TRACE(testing::Message() << std::hex << "value 0x" << static_cast<std::uint32_t>(good));
        // U+FFFD is a valid character in its own right, so a refusal cannot be based on finding it
        // in the converted name. D7FF and E000 are the neighbours of the surrogate range.
        std::wstring const path = talvor::widen(dir.file("g")) + good;
        std::FILE* g = talvor::fopen(path.c_str(), L"w");
        EXPECT_NE(g, nullptr);
        if (g)
            std::fclose(g);
    }
}

TEST(Wfopen, FailuresComeFromTheSystemLibrary)
{
    temp_dir dir;
    // The file for the bad mode does not exist either, yet EINVAL is expected and not ENOENT, so
    // the mode is judged before the file is looked up. The 300-byte name exceeds the usual limit
    // of 255 bytes for one path component.
    struct {
        char const* label;
        std::wstring name;
        wchar_t const* mode;
        int want_errno;
    } const cases[] = {
        {"empty name", L"", L"r", ENOENT},
        {"missing file", talvor::widen(dir.file("missing")), L"r", ENOENT},
        {"bad mode", talvor::widen(dir.file("m")), L"z", EINVAL},
        {"name too long", talvor::widen(dir.file(std::string(300, 'n'))), L"w", ENAMETOOLONG},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        auto const r = call_with_errno([&] { return talvor::detail::wfopen(c.name.c_str(), c.mode); });
        EXPECT_EQ(r.value, nullptr);
        EXPECT_EQ(r.error, c.want_errno);
    }
}

TEST(Wfopen, NullArgumentsAreRefusedWithoutCrashing)
{
    // Each argument is null in turn while the other is valid, so each check is proved by itself.
    auto const no_mode = call_with_errno([] { return talvor::detail::wfopen(L"name", nullptr); });
    EXPECT_EQ(no_mode.value, nullptr);
    EXPECT_EQ(no_mode.error, EINVAL);
    auto const no_name = call_with_errno([] { return talvor::detail::wfopen(nullptr, L"r"); });
    EXPECT_EQ(no_name.value, nullptr);
    EXPECT_EQ(no_name.error, EINVAL);
}

TEST(FilePosition, SixtyFourBitOffsetsOnASparseFile)
{
    temp_dir dir;
    std::FILE* f = std::fopen(dir.file("sparse").c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    // Cut to 32 bits this offset would be 12345, so a narrowed position gives a clearly different
    // result. Only one byte is written there; the gap before it takes little disk space where the
    // file system supports holes.
    std::int64_t const far = (std::int64_t(1) << 32) + 12345;  // beyond 2^31 and 2^32
    ASSERT_EQ(talvor::detail::fseek(f, far, SEEK_SET), 0);
    ASSERT_EQ(std::fputc('z', f), 'z');
    std::streampos const pos = talvor::detail::ftell(f);
    EXPECT_EQ(std::streamoff(pos), far + 1);
    std::mbstate_t const zero{};
    std::mbstate_t const state = pos.state();
    // mbstate_t has no equality operator, so the state is compared by its bytes with a
    // zero-initialized one.
    EXPECT_EQ(std::memcmp(&state, &zero, sizeof zero), 0);

    // Steps back onto the 'z', and also provides the repositioning that C requires between writing
    // and reading on one update stream.
    ASSERT_EQ(talvor::detail::fseek(f, -1, SEEK_CUR), 0);
    EXPECT_EQ(std::fgetc(f), 'z');
    ASSERT_EQ(talvor::detail::fseek(f, 0, SEEK_END), 0);
    EXPECT_EQ(std::streamoff(talvor::detail::ftell(f)), far + 1);

    // A negative absolute position is invalid, whereas the same -1 relative to the current
    // position was accepted above.
    auto const bad = call_with_errno([&] { return talvor::detail::fseek(f, -1, SEEK_SET); });
    EXPECT_EQ(bad.value, -1);
    EXPECT_EQ(bad.error, EINVAL);
    std::fclose(f);
}

TEST(FilePosition, UnseekableStreamGivesMinusOne)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // From here the stream owns the read end and fclose closes it; only the write end needs its
    // own close.
    std::FILE* r = ::fdopen(fds[0], "r");
    ASSERT_NE(r, nullptr);
    auto const pos = call_with_errno([&] { return talvor::detail::ftell(r); });
    EXPECT_EQ(std::streamoff(pos.value), -1);
    EXPECT_EQ(pos.error, ESPIPE);
    auto const seek = call_with_errno([&] { return talvor::detail::fseek(r, 0, SEEK_SET); });
    EXPECT_EQ(seek.value, -1);
    EXPECT_EQ(seek.error, ESPIPE);
    std::fclose(r);
    ::close(fds[1]);
}

TEST(Environment, PassesThePlatformContractsThrough)
{
    char const* const key = "KELVO_TALVOR_TEST_VAR";
    ASSERT_EQ(talvor::setenv(key, "\xC3\xA9t\xC3\xA9", 1), 0);
    EXPECT_STREQ(std::getenv(key), "\xC3\xA9t\xC3\xA9");
    // Success here does not mean that the value was stored: the call returns 0 and leaves the old
    // one in place.
    EXPECT_EQ(talvor::setenv(key, "other", 0), 0);  // no overwrite
    EXPECT_STREQ(std::getenv(key), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(talvor::setenv(key, "other", 1), 0);
    EXPECT_STREQ(std::getenv(key), "other");

    EXPECT_EQ(talvor::unsetenv(key), 0);
    EXPECT_EQ(std::getenv(key), nullptr);
    EXPECT_EQ(talvor::unsetenv(key), 0);  // unsetting a missing name succeeds

    // The lambdas capture nothing, so they convert to plain function pointers and calls with
    // different arguments fit in one table.
    struct {
        char const* label;
        int (*call)();
    } const failures[] = {
        {"setenv with = in the name", [] { return talvor::setenv("A=B", "v", 1); }},
        {"setenv with empty name", [] { return talvor::setenv("", "v", 1); }},
        {"unsetenv with = in the name", [] { return talvor::unsetenv("A=B"); }},
    };
    for (auto const& f : failures) {
        SCOPED_TRACE(f.label);
        auto const r = call_with_errno(f.call);
        EXPECT_EQ(r.value, -1);
        EXPECT_EQ(r.error, EINVAL);
    }

    // putenv keeps the caller's string itself: changing it changes the variable.
    static char entry[] = "KELVO_TALVOR_PUT=one";
    // The array is static because the environment keeps pointing at it after the call.
    ASSERT_EQ(talvor::putenv(entry), 0);
    EXPECT_STREQ(std::getenv("KELVO_TALVOR_PUT"), "one");
    // The new value has the same length as the old, so the terminator stays where it is.
    std::memcpy(entry + std::strlen("KELVO_TALVOR_PUT="), "two", 3);
    EXPECT_STREQ(std::getenv("KELVO_TALVOR_PUT"), "two");
    talvor::unsetenv("KELVO_TALVOR_PUT");
    // No result is checked: the call shows only that the function links and returns.
    talvor::dummy_exported_function();
}
