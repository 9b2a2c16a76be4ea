// Helpers of the random device tests: a scratch directory and the exact text
// of a thrown failure.
#pragma once

#include <kelvo/random/random_device.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace random_test {

// A fresh directory, removed with everything in it at the end of the test.
class scratch_dir {
public:
    scratch_dir()
    {
        char const* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelvo_random_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp failed";
        path = pattern;
    }
    ~scratch_dir()
    {
        ::nftw(path.c_str(), [](char const* p, struct stat const*, int, FTW*) { return ::remove(p); }, 8,
               FTW_DEPTH | FTW_PHYS);
    }
    scratch_dir(scratch_dir const&) = delete;
    scratch_dir& operator=(scratch_dir const&) = delete;

    std::string file(char const* name) const { return path + "/" + name; }

    // Writes (or appends) bytes to the named file and returns its path.
    std::string write(char const* name, std::vector<unsigned char> const& bytes, bool append = false) const
    {
        std::string const p = file(name);
        int const fd = ::open(p.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(fd);
        return p;
    }

    std::string path;
};

// The what() text of a random device failure.
inline std::string failure_text(char const* msg, std::string const& path, char const* platform_text, int ev)
{
    return std::string("kelvo::random_device: ") + msg + " random-number pseudo-device " + path + ": " + platform_text
           + " [system:" + std::to_string(ev) + "]";
}

}  // namespace random_test
