// What the kernel shows of a thread blocked in a system call, so that a test
// can wait until a thread is truly asleep on a futex word.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace kelvo::atomics::test {

inline long this_thread_id()
{
    return ::syscall(SYS_gettid);
}

inline std::string syscall_file(long tid)
{
    return "/proc/self/task/" + std::to_string(tid) + "/syscall";
}

// The futex word that thread tid sleeps on, or 0 when it is not asleep in a
// futex wait private to the process.
inline std::uintptr_t futex_slept_on(long tid)
{
    std::ifstream file(syscall_file(tid));
    long number = -1;
    std::string word, operation;
    if (!(file >> number >> word >> operation) || number != SYS_futex)
        return 0;
    if (std::stoul(operation, nullptr, 16) != FUTEX_WAIT_PRIVATE)
        return 0;
    return std::stoul(word, nullptr, 16);
}

}  // namespace kelvo::atomics::test
