// kelvo-stacktrace: prints crash reports, each as the numbered listing or,
// with --json, as one JSON object a line for log pipelines. Exit status 1
// when any report could not be read, 2 for a wrong command line.
#include <kelvo/stacktrace/crash_report.hpp>
#include <kelvo/version.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace st = kelvo::stacktrace;

// The length of the well-formed UTF-8 sequence at `at`, or 0: no overlong
// forms, no surrogates, nothing above U+10FFFF.
std::size_t utf8_sequence_length(const std::string& text, std::size_t at)
{
    // Bytes are compared as unsigned values: where char is signed, 0xC2 would be negative, pass
    // the ASCII test below and count as a whole character.
    auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char const lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 are missing here because they could only start overlong forms of ASCII; with
    // stray continuation bytes and leads above 0xF4 they end in the last branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 with a second byte below A0 would be overlong, and ED with one above 9F a surrogate:
        // ED A0 80 would be U+D800.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 90 starts U+10000, the first value that needs four bytes, and F4 8F BF BF is
        // U+10FFFF, the last one there is.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is tested first, so that the second byte is read only when the text has it: E2 82
    // at the end leaves 2 bytes of 3 and gives 0. The subtraction needs `at` to lie within the
    // text.
    if (text.size() - at < length || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    return length;
}

// Paths and names come from the crashed process's file system, in whatever
// encoding it used: each byte that is no part of well-formed UTF-8 becomes
// U+FFFD, so that the line stays valid JSON.
void append_json_string(std::string& out, const std::string& text)
{
    out += '"';
    for (std::size_t at = 0; at < text.size();) {
        unsigned char const c = static_cast<unsigned char>(text[at]);
        std::size_t const length = utf8_sequence_length(text, at);
        // One byte is passed over, not the length its lead announced, so that what follows is
        // looked at afresh: E2 82 41 becomes two U+FFFD and then `A`. Past this branch a whole
        // sequence is known to be there.
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++at;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++at;
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            ++at;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    out += '"';
}

std::string hex(std::uint64_t value)
{
    // The longest text is "0x", 16 digits and the terminator, 19 characters. Leading zeros are
    // dropped, so zero gives "0x0".
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

std::string to_json(const char* path, const st::crash_report& report)
{
    std::string out = "{\"report\":";
    append_json_string(out, path);
    out += ",\"pid\":" + std::to_string(report.pid());
    out += ",\"signal\":" + std::to_string(report.signal_number());
    if (report.fault_address() != nullptr)
        out += ",\"fault_address\":\"" + hex(reinterpret_cast<std::uintptr_t>(report.fault_address())) + '"';
    out += ",\"time\":" + std::to_string(report.time_seconds());
    out += report.complete() ? ",\"complete\":true" : ",\"complete\":false";
    out += ",\"frames\":[";
    // The loop uses one index for both lists, so the descriptions must stand in the order of the
    // report's frames and not outnumber them.
    std::vector<st::crash_frame_description> const described = st::describe(report);
    for (std::size_t i = 0; i < described.size(); ++i) {
        st::crash_report::frame const& f = report.frames()[i];
        st::crash_frame_description const& d = described[i];
        if (i > 0)
            out += ',';
        out += "{\"index\":" + std::to_string(i) + ",\"address\":\"" + hex(f.address) + '"';
        // no_module is a marker and no index: it has to be ruled out before modules() is
        // subscripted.
        if (f.module != st::crash_report::no_module) {
            out += ",\"module\":";
            append_json_string(out, report.modules()[f.module].path);
            out += ",\"offset\":\"" + hex(f.offset) + '"';
        }
        if (!d.function.empty()) {
            out += ",\"function\":";
            append_json_string(out, d.function);
        }
        if (!d.file.empty()) {
            out += ",\"file\":";
            append_json_string(out, d.file);
        }
        if (d.line != 0)
            out += ",\"line\":" + std::to_string(d.line);
        if (!d.problem.empty()) {
            out += ",\"problem\":";
            append_json_string(out, d.problem);
        }
        out += '}';
    }
    out += "]}\n";
    return out;
}

int usage()
{
    std::cerr << "usage: kelvo-stacktrace [--json] REPORT...\n";
    return 2;
}

int version()
{
    std::cout << "kelvo-stacktrace (kelvo) " KELVO_VERSION_STRING "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    bool json = false;
    std::vector<const char*> reports;
    bool options_done = false;
    // After "--" an argument is a report whatever it looks like, so `-- --json` reads a file named
    // "--json". A lone "-" counts as a report too.
    for (int i = 1; i < argc; ++i) {
        if (!options_done && std::strcmp(argv[i], "--json") == 0)
            json = true;
        else if (!options_done && std::strcmp(argv[i], "--version") == 0)
            return version();
        else if (!options_done && std::strcmp(argv[i], "--") == 0)
            options_done = true;
        else if (!options_done && argv[i][0] == '-' && argv[i][1] != '\0')
            return usage();
        else
            reports.push_back(argv[i]);
    }
    if (reports.empty())
        return usage();

    int status = 0;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        // The try block lies inside the loop, so a report that fails sets the status and the next
        // ones are still printed. to_json returns its whole line before any of it is written, so a
        // failure there leaves no partial line.
        try {
            st::crash_report const report = st::crash_report::load(reports[i]);
            if (json) {
                std::cout << to_json(reports[i], report);
            } else {
                if (reports.size() > 1)
                    std::cout << (i > 0 ? "\n" : "") << reports[i] << ":\n";
                std::cout << st::to_string(report);
            }
            std::cout.flush();
        } catch (const std::exception& e) {
            std::cerr << "kelvo-stacktrace: " << e.what() << '\n';
            status = 1;
        }
    }
    return status;
}
