// A full descriptor table: construction fails with "cannot open" and EMFILE,
// and construction and destruction leak no descriptor. Runs in a child
// process, whose limit is lowered without touching the test runner's.
#include "random_test_support.hpp"

#include <kelvo/system/system_error.hpp>

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <vector>

using kelvo::random::random_device;

namespace {

[[noreturn]] void fail(std::string const& why)
{
    std::fprintf(stderr, "%s\n", why.c_str());
    std::fflush(stderr);
    ::_exit(1);
}

int open_null()
{
    return ::open("/dev/null", O_RDONLY);
}

// Fills every descriptor below a lowered limit, then checks what the random
// device does with none and with two free; exits 0 when all holds.
void exhaust_descriptors()
{
    // Take the failure path once while descriptors are free: the undefined
    // behaviour sanitizer checks each type on first sight through a pipe,
    // which a full table cannot give.
    try {
        random_device missing("/nonexistent/random");
    } catch (kelvo::system::system_error const& e) {
        if (e.code().value() != ENOENT || std::string(e.what()).empty())
            fail(std::string("unexpected failure: ") + e.what());
    }

    std::vector<int> ours{open_null()};
    if (ours[0] < 0)
        fail("cannot open /dev/null");
    rlimit limit;
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = rlim_t(ours[0]) + 8;  // every lower descriptor is in use already
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        fail("setrlimit failed");
    for (int fd; (fd = open_null()) >= 0;)
        ours.push_back(fd);
    if (errno != EMFILE)
        fail("filling the table stopped with errno " + std::to_string(errno));
    if (ours.size() < 2)
        fail("fewer than two descriptors of our own");

    std::string const want = random_test::failure_text("cannot open", "/dev/urandom", "Too many open files", EMFILE);
    try {
        random_device device;
        fail("constructed with a full descriptor table");
    } catch (kelvo::system::system_error const& e) {
        if (e.code().value() != EMFILE || e.what() != want)
            fail(std::string("wrong failure: ") + e.what());
    }

    // With two free slots, any number of devices built and destroyed one at a
    // time must fit: each releases its descriptor.
    for (int i = 0; i < 2; ++i) {
        ::close(ours.back());
        ours.pop_back();
    }
    for (int i = 0; i < 50; ++i) {
        random_device device;
        device();
    }
    int const a = open_null();
    int const b = open_null();
    int const c = open_null();
    if (a < 0 || b < 0 || c >= 0 || errno != EMFILE)
        fail("the two free descriptors did not come back");
    ::_exit(0);
}

}  // namespace

TEST(RandomDeviceDeathTest, FullDescriptorTableGivesEmfileAndLeaksNothing)
{
    EXPECT_EXIT(exhaust_descriptors(), testing::ExitedWithCode(0), "");
}
