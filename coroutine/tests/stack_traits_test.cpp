// stack_traits under different hard stack limits. The limit is cached once
// per process, so each case runs in a fresh child that sets the limit first;
// this process itself never asks stack_traits anything.
#include <kelvo/coroutine/stack_traits.hpp>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <limits>

namespace {

using kelvo::coroutines::stack_traits;

struct traits_seen {
    bool unbounded;
    std::uint64_t page, minimum, maximum, default_size;
};

constexpr int cannot_set_limit = 77;

// Runs stack_traits in a child whose hard RLIMIT_STACK is hard_limit.
// Returns false if the child may not set that limit (raising a hard limit
// needs privilege).
bool traits_under(rlim_t hard_limit, traits_seen& seen)
{
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return false;
    }
    pid_t const pid = fork();
    if (pid == 0) {
        close(fds[0]);
        rlimit limit;
        getrlimit(RLIMIT_STACK, &limit);
        limit.rlim_max = hard_limit;
        if (limit.rlim_cur > hard_limit)
            limit.rlim_cur = hard_limit;
        if (setrlimit(RLIMIT_STACK, &limit) != 0)
            _exit(cannot_set_limit);
        traits_seen const s{stack_traits::is_unbounded(), stack_traits::page_size(), stack_traits::minimum_size(),
                            stack_traits::maximum_size(), stack_traits::default_size()};
        _exit(write(fds[1], &s, sizeof s) == sizeof s ? 0 : 1);
    }
    close(fds[1]);
    ssize_t const got = read(fds[0], &seen, sizeof seen);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) == cannot_set_limit)
        return false;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(got, ssize_t(sizeof seen));
    return true;
}

TEST(StackTraits, ValuesUnderEachHardLimit)
{
    std::uint64_t const all_bits = std::numeric_limits<std::uint64_t>::max();
    struct {
        rlim_t hard_limit;
        bool unbounded;
        std::uint64_t maximum, default_size;
    } const cases[] = {
        {RLIM_INFINITY, true, all_bits, 65536}, {8u << 20, false, 8u << 20, 65536}, {65536, false, 65536, 65536},
        {65535, false, 65535, 65535},           {32768, false, 32768, 32768},
    };
    int skipped = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "hard limit " << c.hard_limit);
        traits_seen seen{};
        if (!traits_under(c.hard_limit, seen)) {
            ++skipped;
            continue;
        }
        EXPECT_EQ(seen.unbounded, c.unbounded);
        EXPECT_EQ(seen.maximum, c.maximum);
        EXPECT_EQ(seen.default_size, c.default_size);
        EXPECT_EQ(seen.minimum, 8192u);
        EXPECT_EQ(seen.page, std::uint64_t(sysconf(_SC_PAGESIZE)));
    }
    if (skipped)
        GTEST_SKIP() << skipped << " limits could not be set without privilege";
}

TEST(StackTraits, LimitIsReadOnceAndNeverRefreshed)
{
    pid_t const pid = fork();
    if (pid == 0) {
        rlimit limit;
        getrlimit(RLIMIT_STACK, &limit);
        std::uint64_t const first = stack_traits::maximum_size();
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= 32768)
            _exit(2);  // no lower limit left to set
        limit.rlim_max = 32768;
        limit.rlim_cur = 32768;
        if (setrlimit(RLIMIT_STACK, &limit) != 0)
            _exit(3);
        _exit(stack_traits::maximum_size() == first && stack_traits::default_size() != 32768 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
