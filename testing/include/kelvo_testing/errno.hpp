// Clear errno, call, and read errno straight away, before anything else can
// touch it.
#pragma once

#include <cerrno>
#include <utility>

namespace kelvo_testing {

template <class Result>
struct with_errno {
    Result value;
    int error;
};

template <class F>
auto call_with_errno(F&& f) -> with_errno<decltype(f())>
{
    errno = 0;
    auto value = std::forward<F>(f)();
    int const error = errno;
    return {value, error};
}

}  // namespace kelvo_testing
