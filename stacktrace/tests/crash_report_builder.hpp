// Crash reports put together record by record, for what no real crash
// writes: a report at the reader's limits, a path in a foreign encoding.
#pragma once

#include "crash_format.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace stacktrace_test {

// The constructor writes the file header and the process record, so a report starts with both;
// each later call appends one record, in call order. Nothing is checked or sorted. Call finish()
// last and once, since each call adds another end record.
class crash_report_builder {
public:
    explicit crash_report_builder(std::int64_t pid = 4242, int signal_number = 11,
                                  std::uint32_t version = kelvo::stacktrace::detail::crash_format::version)
    {
        namespace format = kelvo::stacktrace::detail::crash_format;
        // Zeroed first, so a field not set below reaches the file as zero.
        format::file_header header = {};
        std::memcpy(header.magic, format::magic, sizeof header.magic);
        header.version = version;
        append(&header, sizeof header);
        format::process_payload process = {};
        process.pid = pid;
        process.signal_number = signal_number;
        record(format::process_record, &process, sizeof process);
    }

    void frames(std::vector<std::uint64_t> const& addresses)
    {
        namespace format = kelvo::stacktrace::detail::crash_format;
        std::vector<format::frame_entry> entries;
        for (std::uint64_t a : addresses)
            entries.push_back({a, 0});
        record(format::frames_record, entries.data(), entries.size() * sizeof(format::frame_entry));
    }

    void module(std::uint64_t start, std::uint64_t end, std::uint64_t load_bias, std::string const& path)
    {
        namespace format = kelvo::stacktrace::detail::crash_format;
        // The build id length is 0, so the path follows the fields directly. An empty path leaves
        // a record of the fields alone, the smallest module record.
        format::module_payload const fields = {start, end, load_bias, 0, static_cast<std::uint32_t>(path.size())};
        std::string payload(reinterpret_cast<char const*>(&fields), sizeof fields);
        payload += path;
        record(format::module_record, payload.data(), payload.size());
    }

    // A record of any type and payload, well-formed or not.
    void raw_record(std::uint32_t type, std::string const& payload) { record(type, payload.data(), payload.size()); }

    // The report with its end record.
    std::string finish()
    {
        record(kelvo::stacktrace::detail::crash_format::end_record, nullptr, 0);
        return bytes;
    }

    // Bytes so far, padding included; the end record counts only after finish().
    std::size_t size() const { return bytes.size(); }

private:
    void append(void const* data, std::size_t length) { bytes.append(static_cast<char const*>(data), length); }

    void record(std::uint32_t type, void const* payload, std::size_t length)
    {
        namespace format = kelvo::stacktrace::detail::crash_format;
        // The header holds the length without padding; a reader must round it up with padded() to
        // find the next record.
        format::record_header const header = {type, static_cast<std::uint32_t>(length)};
        append(&header, sizeof header);
        append(payload, length);
        // Zero bytes up to the padded length, none when the payload already fills it.
        bytes.append(format::padded(length) - length, '\0');
    }

    std::string bytes;
};

}  // namespace stacktrace_test
