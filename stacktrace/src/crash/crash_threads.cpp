// kelvo_stacktrace_crash_threads: linked into a program (or preloaded), it
// prepares every thread the program starts for crash reports, so that a
// stack overflow on any of them is reported without a change to the code
// that starts them. Its pthread_create runs prepare_crash_thread first in
// the new thread, then the thread's own function.
#include "next_definition.hpp"

#include <kelvo/stacktrace/crash_report.hpp>

#include <cerrno>
#include <cstdlib>

#include <pthread.h>

namespace {

using create_function = int (*)(pthread_t*, pthread_attr_t const*, void* (*)(void*), void*);

create_function next_create() noexcept
{
    static create_function const next = reinterpret_cast<create_function>(
        kelvo::stacktrace::detail::next_definition_or_abort("kelvo_stacktrace_crash_threads", "pthread_create"));
    return next;
}

struct thread_start {
    void* (*function)(void*);
    void* argument;
};

void* start_prepared(void* arg)
{
    thread_start const start = *static_cast<thread_start*>(arg);
    std::free(arg);
    // A thread without its own stack still reports every crash but an overflow.
    kelvo::stacktrace::prepare_crash_thread();
    return start.function(start.argument);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* thread, pthread_attr_t const* attr,
                                                                     void* (*function)(void*), void* argument)
{
    auto* const start = static_cast<thread_start*>(std::malloc(sizeof(thread_start)));
    if (start == nullptr)
        return EAGAIN;  // as pthread_create reports a lack of resources
    *start = {function, argument};
    int const created = next_create()(thread, attr, &start_prepared, start);
    if (created != 0)
        std::free(start);
    return created;
}
