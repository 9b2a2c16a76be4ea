// The crash report library behind a string-free interface (see the header).
#include "stacktrace_crash_bench_kelvo.hpp"

#include "crash_format.hpp"

#include <kelvo/stacktrace/crash_report.hpp>

#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

namespace st = kelvo::stacktrace;
namespace format = kelvo::stacktrace::detail::crash_format;

// Puts the crash report library behind functions that pass only C strings, numbers and raw
// pointers, so no library type or std::string crosses the boundary. Two of them write a report or
// install the handler; the other two load an existing report, and a std::exception thrown while
// loading it becomes 0 or false.
bool write_crash_report_to(int fd)
{
    bool const written = st::write_crash_report(fd);
    // Work after the call also keeps it from becoming a tail call, which would take this frame off
    // the stack being reported.
    asm volatile("" ::: "memory");  // a frame of its own, like a handler's
    return written;
}

bool install_crash_handler_at(const char* path, bool every_thread)
{
    return st::install_crash_handler(path) && (!every_thread || st::report_every_thread(true));
}

std::size_t crash_report_frames(const char* path)
{
    try {
        return st::crash_report::load(path).frames().size();
    } catch (const std::exception&) {
        return 0;
    }
}

bool trim_crash_report(const char* in, const char* out, std::size_t count, unsigned long long* offsets)
{
    try {
        st::crash_report const report = st::crash_report::load(in);
        // A report with fewer than count frames is refused before out is opened, so a file already
        // there stays as it was.
        if (report.frames().size() < count)
            return false;
        for (std::size_t i = 0; i < count; ++i)
            offsets[i] = report.frames()[i].offset;
    } catch (const std::exception&) {
        return false;
    }
    std::ifstream input(in, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    // Records follow the file header; the frames record shrinks in place.
    std::string trimmed = bytes.substr(0, sizeof(format::file_header));
    for (std::size_t at = sizeof(format::file_header); at + sizeof(format::record_header) <= bytes.size();) {
        format::record_header record;
        std::memcpy(&record, bytes.data() + at, sizeof record);
        // Taken from the length as read, before the frames branch overwrites it: at must advance
        // by the record's size in the input, not by its trimmed size.
        std::size_t const whole = sizeof record + format::padded(record.length);
        if (record.type == format::frames_record) {
            record.length = static_cast<std::uint32_t>(count * sizeof(format::frame_entry));
            trimmed.append(reinterpret_cast<const char*>(&record), sizeof record);
            trimmed.append(bytes, at + sizeof record, record.length);
        } else {
            trimmed.append(bytes, at, whole);
        }
        at += whole;
    }
    std::ofstream(out, std::ios::binary | std::ios::trunc) << trimmed;
    return true;
}
