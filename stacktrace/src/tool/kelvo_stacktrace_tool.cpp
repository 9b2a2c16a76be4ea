// kelvo-stacktrace: prints crash reports, each as the numbered listing or,
// with --json, as one JSON object a line for log pipelines; its manual page is
// kelvo-stacktrace(1). Exit status 1 when any report could not be read, 2 for
// a wrong command line.
#include <kelvo/stacktrace/crash_report.hpp>
#include <kelvo/version.hpp>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace {

namespace st = kelvo::stacktrace;

// The length of the well-formed UTF-8 sequence at `at`, or 0: no overlong
// forms, no surrogates, nothing above U+10FFFF.
std::size_t utf8_sequence_length(std::string const& text, std::size_t at)
{
    // Without the cast a signed char would make leads from 0x80 up negative, and the test for
    // ASCII would accept them.
    auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char const lead = byte(at);
    std::size_t length = 0;
    // Only the second byte has a range that depends on the lead; the branches below narrow it, and
    // later bytes are held to 80 to BF.
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 80 80 would be an overlong form of U+0000, hence A0 as the least second byte; ED A0
        // 80 would be the surrogate U+D800, hence 9F as the greatest.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The order matters: the first test ensures that the second byte exists before the other two
    // read it. A sequence cut off by the end of the text gives 0, and the caller then replaces its
    // bytes one at a time.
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
void append_json_string(std::string& out, std::string const& text)
{
    out += '"';
    for (std::size_t at = 0; at < text.size();) {
        unsigned char const c = static_cast<unsigned char>(text[at]);
        std::size_t const length = utf8_sequence_length(text, at);
        // Must come first: the branches after it take for granted that a sequence starts here, and
        // the last one advances by `length`, which would loop for ever on 0.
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
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// Each known one of the fields "function", "file" and "line", after a comma.
void append_json_location(std::string& out, std::string const& function, std::string const& file, std::size_t line)
{
    // Each field brings its own leading comma, which suits a frame object that already has fields;
    // for an object that starts with these fields, append_json_frames cuts the first comma off.
    if (!function.empty()) {
        out += ",\"function\":";
        append_json_string(out, function);
    }
    if (!file.empty()) {
        out += ",\"file\":";
        append_json_string(out, file);
    }
    if (line != 0)
        out += ",\"line\":" + std::to_string(line);
}

// The field "registers", after a comma.
void append_json_registers(std::string& out, std::vector<st::crash_context::register_value> const& registers)
{
    if (registers.empty())
        return;
    out += ",\"registers\":{";
    // The last character written tells whether a comma is due: it is '{' before the first register
    // and the closing quote of a value after that. Names are written as they are, so they must
    // hold nothing that JSON would need escaped.
    for (st::crash_context::register_value const& r : registers)
        out += std::string(out.back() == '{' ? "" : ",") + '"' + r.name + "\":\"" + hex(r.value) + '"';
    out += '}';
}

// The field `name` with a list of frames, after a comma; with frames left
// out, each frame's index is its depth in the stack.
void append_json_frames(std::string& out, char const* name, st::crash_report const& report,
                        std::vector<st::crash_report::frame> const& frames, std::uint64_t frames_left_out,
                        std::size_t frames_left_out_at, st::crash_describe_options const& options)
{
    // Written beside the list, in the object that holds it, and left out when no frames are
    // missing.
    if (frames_left_out != 0)
        out += ",\"frames_left_out\":" + std::to_string(frames_left_out);
    out += ",\"" + std::string(name) + "\":[";
    // Frame i and its description are paired by index below, so both lists must keep the same
    // order.
    std::vector<st::crash_frame_chain> const described = st::describe_with_inline_chains(report, frames, options);
    for (std::size_t i = 0; i < described.size(); ++i) {
        st::crash_report::frame const& f = frames[i];
        st::crash_frame_description const& d = described[i].frame;
        if (i > 0)
            out += ',';
        // The gap lies before the frame at frames_left_out_at. With 100 frames left out at 32,
        // entry 31 keeps index 31 and entry 32 gets 132.
        std::uint64_t const depth = frames_left_out != 0 && i >= frames_left_out_at ? i + frames_left_out : i;
        out += "{\"index\":" + std::to_string(depth) + ",\"address\":\"" + hex(f.address) + '"';
        if (f.module != st::crash_report::no_module) {
            out += ",\"module\":";
            append_json_string(out, report.modules()[f.module].path);
            out += ",\"offset\":\"" + hex(f.offset) + '"';
        }
        append_json_location(out, d.function, d.file, d.line);
        if (!described[i].inlined_into.empty()) {
            out += ",\"inlined_into\":[";
            for (st::inline_frame const& caller : described[i].inlined_into) {
                // Built apart because its first comma has to go: `,"function":"f","line":7`
                // becomes `{"function":"f","line":7}`. A caller of which nothing is known gives
                // `{}`, and the test for empty keeps the start position within the string.
                std::string fields;
                append_json_location(fields, caller.function, caller.file, caller.line);
                out += out.back() == '[' ? "{" : ",{";
                out.append(fields, fields.empty() ? 0 : 1);  // without the first comma
                out += '}';
            }
            out += ']';
        }
        if (!d.problem.empty()) {
            out += ",\"problem\":";
            append_json_string(out, d.problem);
        }
        out += '}';
    }
    out += ']';
}

void append_json_sender(std::string& out, std::int64_t pid, std::int64_t uid)
{
    // A negative pid means that no sender is known, and the uid is then left out with it; pid 0 is
    // printed.
    if (pid < 0)
        return;
    out += ",\"sender_pid\":" + std::to_string(pid);
    out += ",\"sender_uid\":" + std::to_string(uid);
}

void append_json_reason(std::string& out, int code, std::string const& reason)
{
    // The code depends on the reason: without a text for it, the number is not printed either.
    if (reason.empty())
        return;
    out += ",\"signal_code\":" + std::to_string(code);
    out += ",\"reason\":";
    append_json_string(out, reason);
}

std::string to_json(char const* path, st::crash_report const& report, st::crash_context const& context,
                    st::crash_details const& details, st::crash_describe_options const& options)
{
    // Fields without a value are left out instead of being written as null, so a reader has to
    // test for their presence. All free text goes through append_json_string, which escapes line
    // breaks and so keeps the object on one line.
    std::string out = "{\"report\":";
    append_json_string(out, path);
    out += ",\"pid\":" + std::to_string(report.pid());
    out += ",\"signal\":" + std::to_string(report.signal_number());
    if (report.fault_address() != nullptr)
        out += ",\"fault_address\":\"" + hex(reinterpret_cast<std::uintptr_t>(report.fault_address())) + '"';
    out += ",\"time\":" + std::to_string(report.time_seconds());
    out += report.complete() ? ",\"complete\":true" : ",\"complete\":false";
    // Thread id 0 stands for unknown and drops the name as well, even if there is one.
    if (context.thread_id != 0) {
        out += ",\"thread_id\":" + std::to_string(context.thread_id);
        out += ",\"thread_name\":";
        append_json_string(out, context.thread_name);
    }
    append_json_reason(out, context.signal_code, st::crash_reason(report, context));
    append_json_sender(out, context.sender_pid, context.sender_uid);
    if (!context.program_path.empty()) {
        out += ",\"program\":";
        append_json_string(out, context.program_path);
    }
    if (!context.command_line.empty()) {
        out += ",\"command_line\":[";
        for (std::size_t i = 0; i < context.command_line.size(); ++i) {
            out += i > 0 ? "," : "";
            append_json_string(out, context.command_line[i]);
        }
        // The list is closed here in both cases; the mark that it was cut follows as a field of
        // the report, not as an entry of the list.
        out += context.command_line_cut ? "],\"command_line_cut\":true" : "]";
    }
    if (details.terminate) {
        out += ",\"terminate\":true";
        // "terminate" can stand without "exception", when terminate was reached with none
        // recorded.
        if (details.has_exception) {
            st::crash_exception const& e = details.exception;
            out += ",\"exception\":{\"type\":";
            append_json_string(out, e.type);
            // An exception of another type has no "what" at all, while a standard one with an
            // empty message has `"what":""`; the two can be told apart.
            if (e.is_std_exception) {
                out += ",\"what\":";
                append_json_string(out, e.what);
                if (e.what_cut)
                    out += ",\"what_cut\":true";
            }
            // No gap is passed for this stack, so its frames are numbered from 0 without a break.
            if (!e.thrown_at.empty())
                append_json_frames(out, "thrown_at", report, e.thrown_at, 0, 0, options);
            out += '}';
        }
    }
    append_json_registers(out, context.registers);
    // Unlike the optional fields, "frames" is written even when the report has none, as an empty
    // list.
    append_json_frames(out, "frames", report, report.frames(), context.frames_left_out, context.frames_left_out_at,
                       options);
    if (!details.other_threads.empty()) {
        out += ",\"threads\":[";
        for (st::crash_thread const& thread : details.other_threads) {
            // The same test of the last character as for registers: '[' before the first thread,
            // '}' after one. The fields that follow can then be added with leading commas.
            out += out.back() == '[' ? "{" : ",{";
            out += "\"thread_id\":" + std::to_string(thread.thread_id) + ",\"thread_name\":";
            append_json_string(out, thread.name);
            out += thread.crashed ? ",\"crashed\":true" : ",\"crashed\":false";
            out += thread.answered ? ",\"answered\":true" : ",\"answered\":false";
            // Signal, fault address, reason and sender are given for a thread that crashed itself;
            // for the others they are not printed, whatever the record holds.
            if (thread.crashed) {
                out += ",\"signal\":" + std::to_string(thread.signal_number);
                if (thread.fault_address != 0)
                    out += ",\"fault_address\":\"" + hex(thread.fault_address) + '"';
                append_json_reason(out, thread.signal_code, st::crash_reason(thread));
                append_json_sender(out, thread.sender_pid, thread.sender_uid);
            }
            append_json_registers(out, thread.registers);
            append_json_frames(out, "frames", report, thread.frames, thread.frames_left_out, thread.frames_left_out_at,
                               options);
            out += '}';
        }
        out += ']';
    }
    // Outside the condition above, so the count also appears when there is no list of threads.
    if (details.threads_left_out != 0)
        out += ",\"threads_left_out\":" + std::to_string(details.threads_left_out);
    out += "}\n";
    return out;
}

// Goes to the standard output for --help and to the standard error after a wrong command line. The
// options are listed here by hand: a change to the chain of tests in main needs one here.
char const usage_text[] = "usage: kelvo-stacktrace [OPTION]... REPORT...\n"
                          "Describes crash reports written by kelvo's crash handler.\n"
                          "\n"
                          "  --json               one JSON object a line per report\n"
                          "  --source N           N source lines before and after each frame's line\n"
                          "  --color[=WHEN]       colour the listing: auto (on a terminal, the default),\n"
                          "                       always or never; NO_COLOR set makes auto never\n"
                          "  --debug-dir DIR      debugging information also in DIR (repeatable)\n"
                          "  --binaries DIR       kept copies of deployed modules in DIR (repeatable)\n"
                          "  --debuginfod         ask the debuginfod servers of DEBUGINFOD_URLS too\n"
                          "  --version            the tool's version\n"
                          "  -h, --help           this text\n"
                          "\n"
                          "Exit status: 0 when every report was read, 1 when one was not, 2 for a\n"
                          "wrong command line. See kelvo-stacktrace(1).\n";

// Prints and hands back the exit status for main to return; it does not end the program itself.
int usage_error(std::string const& problem)
{
    std::cerr << "kelvo-stacktrace: " << problem << "\n" << usage_text;
    return 2;
}

int version()
{
    std::cout << "kelvo-stacktrace (kelvo) " KELVO_VERSION_STRING "\n";
    return 0;
}

// Colour where the standard output is a terminal that shows it, unless the
// user has asked for none (https://no-color.org).
bool color_by_default()
{
    char const* const no_color = std::getenv("NO_COLOR");
    char const* const term = std::getenv("TERM");
    // An empty NO_COLOR counts as not set. Descriptor 1 is where std::cout writes, so output into
    // a pipe or file gets no colour, nor does a terminal with TERM unset or "dumb".
    return (no_color == nullptr || no_color[0] == '\0') && ::isatty(1) == 1 && term != nullptr &&
           std::strcmp(term, "dumb") != 0;
}

// A count of lines: decimal digits only, at most a million.
bool parse_count(char const* text, std::size_t& count)
{
    char const* const end = text + std::strlen(text);
    // from_chars takes no leading blank or sign and stops at the first character that is no digit,
    // so "12x" leaves rest short of the end. A number too large for size_t does reach the end and
    // is caught by the error code. `count` may have been changed even when the result is false.
    auto const [rest, error] = std::from_chars(text, end, count);
    return text != end && rest == end && error == std::errc() && count <= 1000000;
}

}  // namespace

int main(int argc, char** argv)
{
    bool json = false;
    st::crash_describe_options options;
    // The default is set before the arguments are read, so that a --color option replaces it; of
    // several, the last one holds.
    options.color = color_by_default();
    std::vector<char const*> reports;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string const arg = argv[i];
        // "-" and an empty argument are shorter than two characters and count as reports; the size
        // test also comes before arg[0] is looked at. After "--" everything is a report.
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            reports.push_back(argv[i]);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "-h" || arg == "--help") {
            // Help and version end the run at once: reports named before them are not read, but a
            // wrong option before them is still an error.
            std::cout << usage_text;
            return 0;
        } else if (arg == "--version") {
            return version();
        } else if (arg == "--json") {
            json = true;
        } else if (arg == "--color" || arg == "--color=always") {
            // A value is accepted only after "=": in `--color always` the second word is taken for
            // a report.
            options.color = true;
        } else if (arg == "--color=never") {
            options.color = false;
        } else if (arg == "--color=auto") {
            options.color = color_by_default();
        } else if (arg == "--debuginfod") {
            options.debuginfod = true;
        } else if (arg == "--debug-dir" || arg == "--binaries") {
            // The next argument is taken whatever it looks like, so `--debug-dir --json` names a
            // directory "--json". The test keeps ++i from stepping past the last argument.
            if (i + 1 == argc)
                return usage_error(arg + " wants a directory");
            (arg == "--debug-dir" ? options.debug_directories : options.binary_directories).push_back(argv[++i]);
        } else if (arg == "--source" || arg.compare(0, 9, "--source=") == 0) {
            // Both `--source 3` and `--source=3` are accepted; 9 is the length of "--source=". A
            // missing value becomes an empty text, which parse_count refuses, so it ends in the
            // same message as a wrong one.
            char const* const value = arg == "--source" ? (i + 1 < argc ? argv[++i] : "") : argv[i] + 9;
            if (!parse_count(value, options.source_context))
                return usage_error("--source wants a number of lines, not '" + std::string(value) + "'");
        } else {
            return usage_error("unknown option " + arg);
        }
    }
    if (reports.empty())
        return usage_error("no report given");

    int status = 0;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        try {
            // Made anew for each report, so that nothing of one report can turn up in the next.
            st::crash_context context;
            st::crash_details details;
            st::crash_report const report = st::crash_report::load(reports[i], context, details);
            if (json) {
                // The whole line is built before any of it is written: if describing the frames
                // throws, no broken JSON reaches the output.
                std::cout << to_json(reports[i], report, context, details, options);
            } else {
                if (reports.size() > 1)
                    std::cout << (i > 0 ? "\n" : "") << reports[i] << ":\n";
                std::cout << st::to_string(report, context, details, options);
            }
            // A report is passed on as soon as it is done, without waiting for the next, which may
            // take long to describe.
            std::cout.flush();
        } catch (std::exception const& e) {
            // One unreadable report does not stop the rest, and the status stays 1 even if all
            // later ones succeed.
            std::cerr << "kelvo-stacktrace: " << e.what() << '\n';
            status = 1;
        }
    }
    return status;
}
