// The interface of kelvo_stacktrace_from_exception, which captures the stack of
// every throw into the exception object. Only code that calls these links it.
#pragma once

namespace kelvo {
namespace stacktrace {
namespace impl {

// The calling thread's switch for capturing at throw; true when the thread
// starts. It affects only what this thread allocates and asks afterwards.
__attribute__((visibility("default"))) bool& ref_capture_stacktraces_at_throw() noexcept;

// The null-terminated address list captured when the exception being handled
// was allocated, valid while that exception lives; null outside a handler,
// with capture off in this thread, or for an exception that carries none.
__attribute__((visibility("default"))) void const* current_exception_stacktrace() noexcept;

// Does nothing: every trace lives and dies inside its exception object.
__attribute__((visibility("default"))) void assert_no_pending_traces() noexcept;

}  // namespace impl
}  // namespace stacktrace
}  // namespace kelvo
