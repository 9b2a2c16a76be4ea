// stack_traits: what the system says about stacks, asked once per process
// under the thread-safe initialisation of function-local statics.
#include <kelvo/coroutine/stack_traits.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>

namespace kelvo {
namespace coroutines {

namespace {

std::uint64_t read_stacksize_limit() noexcept
{
    rlimit limit;
    // Without an answer nothing bounds the size: report it as unlimited.
    if (getrlimit(RLIMIT_STACK, &limit) != 0)
        return RLIM_INFINITY;
    return limit.rlim_max;
}

std::uint64_t stacksize_limit() noexcept
{
    static std::uint64_t const limit = read_stacksize_limit();
    return limit;
}

std::size_t read_page_size() noexcept
{
    long const size = sysconf(_SC_PAGESIZE);
    // Every x86-64 Linux page size is a multiple of 4 KiB.
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

}  // namespace

bool stack_traits::is_unbounded() noexcept
{
    return stacksize_limit() == RLIM_INFINITY;
}

std::size_t stack_traits::page_size() noexcept
{
    static std::size_t const size = read_page_size();
    return size;
}

std::size_t stack_traits::minimum_size() noexcept
{
    return 8192;
}

std::size_t stack_traits::maximum_size() noexcept
{
    return stacksize_limit();
}

std::size_t stack_traits::default_size() noexcept
{
    std::size_t const size = 8 * minimum_size();
    if (is_unbounded())
        return size;
    std::size_t const maximum = maximum_size();
    return maximum == size ? size : (maximum < size ? maximum : size);
}

}  // namespace coroutines
}  // namespace kelvo
