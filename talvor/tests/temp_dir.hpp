// A fresh directory under $TMPDIR (or /tmp) that is removed with the files
// the test put in it.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvor_test {

// Ties a directory to the lifetime of an object: the constructor makes it or throws, so an object
// that exists has its directory, and the destructor removes it. Cleanup goes one level deep and
// ignores errors, so tests should put only plain files in it.
class temp_dir {
public:
    temp_dir()
    {
        char const* base = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp needs the six X at the end and overwrites them
        // in place, so pattern then holds the real name.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kelvo-talvor-XXXXXX";
        if (!::mkdtemp(&pattern[0]))
            throw std::runtime_error("mkdtemp failed");
        dir = pattern;
    }
    ~temp_dir()
    {
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* e = ::readdir(d)) {
                std::string const name = e->d_name;
                if (name != "." && name != "..")
                    std::remove((dir + "/" + name).c_str());
            }
            ::closedir(d);
        }
        ::rmdir(dir.c_str());
    }
    // A copy would delete the directory while the other object still uses it.
    temp_dir(temp_dir const&) = delete;
    temp_dir& operator=(temp_dir const&) = delete;

    std::string path(std::string const& name) const { return dir + "/" + name; }

    // The names in the directory, sorted.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* e = ::readdir(d)) {
                std::string const name = e->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            ::closedir(d);
        }
        // readdir promises no order, so sorting makes comparisons stable.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string dir;
};

}  // namespace talvor_test
