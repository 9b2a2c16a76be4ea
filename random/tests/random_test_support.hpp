// Helpers of the random device tests: a scratch directory and the exact text
// of a thrown failure.
#pragma once

#include <kelvo/random/random_device.hpp>
#include <kelvo_testing/temp_dir.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace random_test {

// The shared scratch directory, with a writer for the test's device files.
class scratch_dir : public kelvo_testing::temp_dir {
public:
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
};

// The what() text of a random device failure.
inline std::string failure_text(char const* msg, std::string const& path, char const* platform_text, int ev)
{
    return std::string("kelvo::random_device: ") + msg + " random-number pseudo-device " + path + ": " + platform_text +
           " [system:" + std::to_string(ev) + "]";
}

}  // namespace random_test
