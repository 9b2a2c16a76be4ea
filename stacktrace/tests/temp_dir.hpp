// A fresh directory for one test's files, removed with its contents afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace stacktrace_test {

class temp_dir {
public:
    temp_dir()
    {
        std::string pattern = testing::TempDir() + "kelvo_stacktrace_XXXXXX";
        // mkdtemp overwrites the trailing X characters in place, so it needs a writable,
        // null-terminated copy.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) != nullptr)
            path = buffer.data();
    }
    ~temp_dir()
    {
        // With an error code, a failed removal doesn't throw filesystem_error out of the
        // destructor.
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    // A copy's destructor would delete the directory while the other object still uses it.
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    // Check this before file(): after a failed mkdtemp, file("a") yields "/a", in the root
    // directory.
    bool ok() const { return !path.empty(); }
    std::string file(const char* name) const { return path + "/" + name; }
    const std::string& name() const { return path; }

private:
    std::string path;
};

// stat follows symbolic links, so a dangling link counts as absent, as does any path stat fails
// on.
inline bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace stacktrace_test
