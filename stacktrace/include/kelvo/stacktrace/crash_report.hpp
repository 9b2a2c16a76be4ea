// Crash reports that outlive the process: written from a signal handler with
// no allocation, read and described later by another process.
#pragma once

#include <kelvo/stacktrace/detail/config.hpp>
#include <kelvo/stacktrace/inline_chain.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvo {
namespace stacktrace {

// Writes a report of the calling thread in sections, each on the file before
// the next begins: the process (pid, signal, fault address, time), the
// thread (id and name; from the crash handler also si_code and the
// interrupted registers), the program (path, command line), the frames (of a
// stack deeper than 256, the innermost 192 and the outermost 64), the map of
// the loaded modules with their load bias and build id, then the end. A
// report cut short still loads, marked incomplete. In the crash handler a
// fault inside a section gives up that section; called from a handler of
// your own, such a fault ends the process as any fault in a handler does.
// Async-signal-safe: no allocation, no lock, no stdio. Give the signal's
// number and fault address from a signal handler (0 and null elsewhere); with
// a signal number the report starts at the interrupted frame, leaving out the
// handler's own. Returns true when the whole report reached the file; false
// with errno as the failing call left it.
KELVO_STACKTRACE_DECL bool write_crash_report(int fd, int signal_number = 0,
                                              void const* fault_address = nullptr) noexcept;
// Creates or truncates `path` (mode 0600) and never follows a symlink there.
KELVO_STACKTRACE_DECL bool write_crash_report(char const* path, int signal_number = 0,
                                              void const* fault_address = nullptr) noexcept;

// Writes a report on SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT, and when
// std::terminate is called, into the file `path_or_directory` or, for a
// directory, into a file named `<program>.<pid>.<seconds>.crash` in it (the
// program's name cut so that the name fits NAME_MAX). The directory is
// opened here, so a later chdir or a rename does not move the reports. A
// handler installed before comes first for a fault the kernel raised: when
// it returns, the instruction runs again and no report is written; when the
// same fault comes back unresolved, or that handler has given up its place,
// the report is written. A sent signal (abort, kill) is reported first and
// then passed on. Then the default action is restored, so the exit status
// and core dump are the signal's.
//
// Threads that crash while the report is written add a section each (their
// id, name, signal, reason, registers and frames) to the one report, up to
// 63 threads beside the writer's; the report says how many more there were.
// The writer waits for them at most 1 second, and 50 ms after the last one
// came, then ends the process with the signal it crashed with; meanwhile
// they wait for that end. While it reports, SIGALRM is the handler's: after
// 10 seconds (a writer or a chained handler that blocks) the process ends
// with that signal.
//
// On std::terminate the report names the exception being handled (its
// type, and what() cut at 1024 bytes for a std::exception), the stack at
// std::terminate and, when the program links
// kelvo_stacktrace_from_exception, the stack where it was thrown; then the
// terminate handler installed before runs, and the abort it ends with is
// passed on with no second report. A terminate handler set after this call
// replaces that one.
//
// Runs on an alternate signal stack of the calling thread (so a stack
// overflow there is reported); a thread that has none, because it never
// called prepare_crash_thread, is reported on its own stack, and a stack
// overflow there ends the process with no report. Call it at start-up; a
// later call changes the target, whichever string interface either call was
// built with: a process has one handler. Returns false with errno set on
// failure.
KELVO_STACKTRACE_DECL bool install_crash_handler(char const* path_or_directory) noexcept;

// Gives the calling thread an alternate signal stack of its own, unless it
// has one, so that a stack overflow on it is reported too; the stack is
// released when the thread ends. Call it first thing in every thread a
// program starts, before or after install_crash_handler (which does it for
// its own thread); calling it again does nothing. A program linked with
// kelvo_stacktrace_crash_threads has it called in every thread it starts.
// Returns false with errno set when no stack could be mapped or set.
KELVO_STACKTRACE_DECL bool prepare_crash_thread() noexcept;

// Opt-in: with `enabled`, a report of the crash handler also holds the stack
// of every other thread of the process, each captured by the thread itself
// in a handler of the signal SIGRTMAX - 2, which then lets it go on. A
// thread that has not answered within the report's wait for the others (1
// second at most), such as one that blocks that signal, is named as one
// that did not answer. Beside the crashing ones, 63 threads fit. Returns
// false with errno EBUSY when the program has a handler of that signal.
KELVO_STACKTRACE_DECL bool report_every_thread(bool enabled) noexcept;

}  // namespace stacktrace
}  // namespace kelvo

KELVO_STRING_NAMESPACE_BEGIN(kelvo::stacktrace)

// What a report says of the thread it was written on, of why the signal
// came and of the program, beside the crash_report it was loaded with. A
// report of an older writer has none of it: the fields keep their defaults.
struct crash_context {
    // @{
    // The thread, and its name as the kernel keeps it (at most 15 bytes).
    std::int64_t thread_id = 0;
    std::string thread_name;
    // @}
    // @{
    // The signal's si_code (0 outside a handler); of a signal a process sent,
    // that process's pid and user id, -1 otherwise. crash_reason() says it
    // in words.
    int signal_code = 0;
    std::int64_t sender_pid = -1;
    std::int64_t sender_uid = -1;
    // @}
    // A register of the interrupted thread as the signal left it.
    struct register_value {
        char const* name;     // a static string: "rax" to "r15", "rip", "rflags"
        std::uint64_t value;  // as the signal left it
    };
    // The registers, in the order of register_value's names; empty outside a handler.
    std::vector<register_value> registers;
    // @{
    // The program's path, and its command line, whose bytes past 2048 the
    // writer leaves out (then command_line_cut).
    std::string program_path;
    std::vector<std::string> command_line;
    bool command_line_cut = false;
    // @}
    // @{
    // Of a stack longer than the writer keeps (256 frames): how many frames
    // between its innermost and its outermost ones were left out, and the
    // index in frames() of the first frame after them.
    std::uint64_t frames_left_out = 0;
    std::size_t frames_left_out_at = 0;
    // @}
};

struct crash_details;

// A crash report read back: the crashed process's pid, signal, fault address
// and time, its frames and the modules they lie in.
class crash_report {
public:
    // A module the crashed process had loaded.
    struct module {
        std::string path;             // as the crashed process had it mapped
        std::uint64_t start = 0;      // lowest mapped address
        std::uint64_t end = 0;        // one past the highest
        std::uint64_t load_bias = 0;  // address minus the file's virtual address
        std::string build_id;         // raw bytes; empty when the file has none
    };
    // A frame of the crashed thread, innermost first.
    struct frame {
        std::uint64_t address = 0;  // as captured in the crashed process
        // The interrupted instruction of a signal frame; every other frame
        // holds a return address, whose call lies just before it.
        bool interrupted = false;
        // Index into modules(), or no_module for an address outside them all.
        std::size_t module = no_module;
        std::uint64_t offset = 0;  // address minus the module's load bias
    };
    // The module index of a frame outside every module.
    static constexpr std::size_t no_module = static_cast<std::size_t>(-1);

    // Reads a report in time linear in its size (n log n in its modules);
    // throws kelvo::system::system_error naming the path and what is wrong:
    // not a regular file, no report, truncated before the end of its process
    // record, of a newer format version, or over the limits on frames and on
    // the map's size. A report cut later loads with complete() false.
    KELVO_STACKTRACE_DECL static crash_report load(char const* path, std::size_t max_frames = 1 << 16,
                                                   std::size_t max_map_bytes = std::size_t(1) << 24);
    // As load, and what the report says of the thread and the program into
    // `context`.
    KELVO_STACKTRACE_DECL static crash_report load(char const* path, crash_context& context,
                                                   std::size_t max_frames = 1 << 16,
                                                   std::size_t max_map_bytes = std::size_t(1) << 24);
    // As load, and the other threads and the uncaught exception into
    // `details`; max_frames counts the frames of all the threads.
    KELVO_STACKTRACE_DECL static crash_report load(char const* path, crash_context& context, crash_details& details,
                                                   std::size_t max_frames = 1 << 16,
                                                   std::size_t max_map_bytes = std::size_t(1) << 24);

    // @{
    // The report's format version, the crashed process's pid, the signal (0
    // outside a handler), the faulting address (null when the signal has none),
    // and the time of the crash in seconds since the epoch and nanoseconds.
    std::uint32_t version() const noexcept { return format_version; }
    // False when the crashed process stopped before the report's end: the
    // sections it did not finish (frames, modules) are missing or cut.
    bool complete() const noexcept { return is_complete; }
    std::int64_t pid() const noexcept { return process_id; }
    int signal_number() const noexcept { return signal; }  // 0 outside a handler
    void const* fault_address() const noexcept { return reinterpret_cast<void const*>(fault); }
    std::int64_t time_seconds() const noexcept { return seconds; }  // since the epoch
    std::uint32_t time_nanoseconds() const noexcept { return nanoseconds; }
    // @}
    // @{
    // The frames and the modules.
    std::vector<frame> const& frames() const noexcept { return frame_list; }
    std::vector<module> const& modules() const noexcept { return module_list; }
    // @}

private:
    std::uint32_t format_version = 0;
    bool is_complete = false;  // in the padding before process_id: the layout stays
    std::int64_t process_id = 0;
    int signal = 0;
    std::uint64_t fault = 0;
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    std::vector<frame> frame_list;
    std::vector<module> module_list;
};

// Another thread of a report: one that crashed while the report was
// written, or one asked for its stack (report_every_thread).
struct crash_thread {
    // @{
    // The thread, and its name as the kernel keeps it.
    std::int64_t thread_id = 0;
    std::string name;
    // @}
    // Whether it crashed too, with a signal of its own; else it was asked.
    bool crashed = false;
    // False when it did not answer in time: it has no registers and no frames.
    bool answered = true;
    // @{
    // Of a thread that crashed: its signal, si_code, fault address (0 when
    // the signal has none) and the sender of a sent signal (-1 otherwise).
    int signal_number = 0;
    int signal_code = 0;
    std::uint64_t fault_address = 0;
    std::int64_t sender_pid = -1;
    std::int64_t sender_uid = -1;
    // @}
    // The registers as the signal left them, in crash_context's order.
    std::vector<crash_context::register_value> registers;
    // Its frames, innermost first, placed in the report's modules.
    std::vector<crash_report::frame> frames;
    // @{
    // As crash_context's: the frames left out of a deep stack, and where.
    std::uint64_t frames_left_out = 0;
    std::size_t frames_left_out_at = 0;
    // @}
};

// The exception that std::terminate was called with.
struct crash_exception {
    std::string type;  // demangled when it can be
    // @{
    // Of a std::exception: what() said, whose bytes past 1024 the writer
    // leaves out (then what_cut).
    bool is_std_exception = false;
    std::string what;
    bool what_cut = false;
    // @}
    // Where it was thrown, innermost first: empty unless the program linked
    // kelvo_stacktrace_from_exception.
    std::vector<crash_report::frame> thrown_at;
};

// What a report says beyond its first thread. A report of an older writer
// has none of it: the fields keep their defaults.
struct crash_details {
    // The other threads, in no particular order.
    std::vector<crash_thread> other_threads;
    // The threads that did not fit into the report.
    std::uint64_t threads_left_out = 0;
    // @{
    // Whether the report was written when std::terminate was called (signal
    // 0 then), and whether an exception was being handled there.
    bool terminate = false;
    bool has_exception = false;
    // @}
    crash_exception exception;  // that exception, when has_exception
};

// What the module file on disk says about one frame of a report.
struct crash_frame_description {
    std::string function;  // empty when unknown
    std::string file;      // empty when unknown
    std::size_t line = 0;  // 0 when unknown
    // Why the frame could not be described: the module is missing, or its
    // build id differs from the crashed process's; empty otherwise.
    std::string problem;
};

// Describes every frame of the report from the module files, in frame order;
// of a forged report with frames in more than 1024 modules, the frames in the
// modules past the first 1024 say so instead.
KELVO_STACKTRACE_DECL std::vector<crash_frame_description> describe(crash_report const& report);

// One frame described, with the calls its code was inlined through: each
// function it was inlined into and the line of the call, innermost first
// (inline_chain() of a live frame, less its first entry).
struct crash_frame_chain {
    crash_frame_description frame;           // the frame as describe() gives it
    std::vector<inline_frame> inlined_into;  // the calls it was inlined through
};

// How a report is described and listed for a reader.
struct crash_describe_options {
    // Directories of separate debugging information, searched after the
    // standard places: files in the .build-id/xx/rest.debug layout, and
    // files named by a module's debug link or by its name and ".debug".
    std::vector<std::string> debug_directories;
    // Directories of kept copies of deployed modules: a module whose file has
    // changed since the crash is read from the copy with the report's build
    // id, found in a .build-id/xx/rest tree or by the module's file name.
    std::vector<std::string> binary_directories;
    // Whether the debuginfod servers of DEBUGINFOD_URLS may be asked for the
    // debugging information that no local file has; never otherwise.
    bool debuginfod = false;
    // Listing only: ANSI colours.
    bool color = false;
    // Listing only: this many source lines before and after each frame's
    // line, where its file can be read.
    std::size_t source_context = 0;
};

// As describe, with the inline chains.
KELVO_STACKTRACE_DECL std::vector<crash_frame_chain> describe_with_inline_chains(
    crash_report const& report, crash_describe_options const& options = crash_describe_options());
// Other frames of the report (another thread's, or where the exception was
// thrown) as describe_with_inline_chains describes the report's.
KELVO_STACKTRACE_DECL std::vector<crash_frame_chain> describe_with_inline_chains(
    crash_report const& report, std::vector<crash_report::frame> const& frames,
    crash_describe_options const& options = crash_describe_options());

// @{
// The report's header line and the numbered listing of its frames, each
// followed by one indented line per call it was inlined through. With the
// context, lines of the thread, the reason, the program, its command line
// and the registers follow the header, and a line in the listing gives the
// number of frames left out, the frames after it numbered by their depth.
KELVO_STACKTRACE_DECL std::string to_string(crash_report const& report);
KELVO_STACKTRACE_DECL std::string to_string(crash_report const& report, crash_describe_options const& options);
KELVO_STACKTRACE_DECL std::string to_string(crash_report const& report, crash_context const& context,
                                            crash_describe_options const& options = crash_describe_options());
// With the details too: the exception after the context lines, and after
// the listing a paragraph for each other thread, headed by its id, name and
// whether it crashed, was asked or did not answer.
KELVO_STACKTRACE_DECL std::string to_string(crash_report const& report, crash_context const& context,
                                            crash_details const& details,
                                            crash_describe_options const& options = crash_describe_options());
// @}

// Why the signal came, in words: "address not mapped", "invalid
// permissions", "integer divide by zero", "sent by process N (user U)",
// ..., with the fault address where the signal has one; empty when the
// report was not written from a handler or records no reason.
KELVO_STACKTRACE_DECL std::string crash_reason(crash_report const& report, crash_context const& context);
// As crash_reason, of another thread that crashed; empty for one asked.
KELVO_STACKTRACE_DECL std::string crash_reason(crash_thread const& thread);

KELVO_STRING_NAMESPACE_END
