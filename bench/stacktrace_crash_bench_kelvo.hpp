// String-free door to the crash report library, for a benchmark built with
// the other string representation.
#pragma once

#include <cstddef>

// A report of the caller's stack to `fd`, as a crash handler writes it.
bool write_crash_report_to(int fd);

// install_crash_handler(path), and with `every_thread` report_every_thread(true).
bool install_crash_handler_at(const char* path, bool every_thread);

// The number of frames of the report at `path`; 0 when it cannot be read.
std::size_t crash_report_frames(const char* path);

// Writes `out`, a copy of the report `in` keeping only its `count` innermost
// frames; the file offsets of those frames in the first module go to
// `offsets`. False when `in` cannot be read.
bool trim_crash_report(const char* in, const char* out, std::size_t count, unsigned long long* offsets);
