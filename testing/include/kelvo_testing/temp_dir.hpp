// A fresh directory under $TMPDIR (or /tmp) for one test's files, removed
// with everything in it at the end.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvo_testing {

// Owns a directory from construction to destruction and removes it with its whole tree. A failed
// creation is recorded as a test failure without throwing, and the empty path that remains makes
// ok() false. Check ok() before relying on file(), which would otherwise give names directly under
// the root.
class temp_dir {
public:
    temp_dir()
    {
        char const* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kelvo_test_XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr)
            dir = pattern;
        else
            ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
    }
    ~temp_dir()
    {
        std::error_code ignored;
        // After a failed creation there is nothing to remove. The error code keeps the destructor
        // from throwing on file system errors.
        if (!dir.empty())
            std::filesystem::remove_all(dir, ignored);
    }
    temp_dir(temp_dir const&) = delete;
    temp_dir& operator=(temp_dir const&) = delete;

    bool ok() const { return !dir.empty(); }
    std::string const& path() const { return dir; }
    std::string file(std::string const& name) const { return dir + "/" + name; }

    // The names in the directory, sorted.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        // A directory that cannot be opened gives an empty list.
        std::error_code ignored;
        for (auto const& entry : std::filesystem::directory_iterator(dir, ignored))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string dir;
};

// stat follows symbolic links, so a dangling link counts as missing, as does any path that stat
// cannot examine.
inline bool exists(std::string const& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace kelvo_testing
