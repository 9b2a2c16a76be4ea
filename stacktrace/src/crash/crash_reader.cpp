// Reading crash reports and describing their frames from the module files on
// disk. Runs in a healthy process long after the crash: allocates, throws.
#include "crash_format.hpp"
#include "dwarf_lookup.hpp"
#include "formatter.hpp"

#include <kelvo/stacktrace/crash_report.hpp>
#include <kelvo/system/system_error.hpp>
#include <kelvo/throw_exception.hpp>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Reads a crash report file into memory, then turns it into text with the help of the module files
// on disk. Loading runs in stages: the file is read within a size limit, its header is checked, a
// record reader takes the records one by one, and at the end frames are matched to modules, since
// a frame may be read before its module. Describing opens a libdwfl session over the modules that
// hold frames and asks it about one frame at a time. The text functions share one session and one
// cache of source files per listing. Malformed or oversized input ends in an exception, while a
// report that merely stops early is kept and marked incomplete.
KELVO_STRING_NAMESPACE_BEGIN(kelvo::stacktrace)
namespace {

namespace format = detail::crash_format;

// Each refusal in this reader ends here. The error number is taken by value, so closing the file
// while the exception unwinds cannot change what the caller sees. The message names the path and
// the reason.
[[noreturn]] void refuse(char const* path, int error, std::string const& reason)
{
    std::string prefix = "kelvo::stacktrace::crash_report::load: ";
    prefix += path;
    prefix += ": ";
    prefix += reason;
    kelvo::throw_exception(kelvo::system::system_error(error, kelvo::system::system_category(), prefix));
}

// Owns one descriptor and closes it on every way out, including the exceptions thrown by refuse. A
// negative value stands for a failed open and is not closed. Copying is deleted because two owners
// would close the same number twice.
class file_descriptor {
public:
    explicit file_descriptor(int fd) noexcept : fd(fd) {}
    ~file_descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    file_descriptor(file_descriptor const&) = delete;
    file_descriptor& operator=(file_descriptor const&) = delete;
    int get() const noexcept { return fd; }

private:
    int fd;
};

// The whole file, refused when it is no regular file or longer than `limit`.
std::vector<unsigned char> read_bounded(char const* path, std::size_t limit)
{
    // Non-blocking, so that opening a FIFO returns at once and is refused.
    file_descriptor const fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        refuse(path, errno, "cannot open");
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        refuse(path, errno, "cannot stat");
    // The check is made on the open descriptor and not on the path, so the file that was checked
    // is the one that is read, even if the path is replaced in between.
    if (!S_ISREG(st.st_mode))
        refuse(path, EINVAL, "not a regular file");
    std::vector<unsigned char> bytes;
    std::size_t used = 0;
    for (;;) {
        // The buffer grows before a read whenever it is full, the first round included, where both
        // sizes are 0. A read into no room would return 0 and pass for the end of the file. A file
        // of 100000 bytes fills the first 65536, the buffer doubles to 131072, the remaining 34464
        // arrive, and the next read returns 0.
        if (used == bytes.size())
            bytes.resize(bytes.empty() ? 64 * 1024 : 2 * bytes.size());
        ssize_t const r = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            refuse(path, errno, "cannot read");
        if (r == 0)
            break;
        used += static_cast<std::size_t>(r);
        // Tested after each read, so a file that is too long is given up soon after it passes the
        // limit and not after it was read whole. A file of exactly the limit is accepted. The size
        // from fstat is not relied on, as the file may still grow.
        if (used > limit)
            refuse(path, EFBIG, "larger than the limits on frames and module map allow");
    }
    // Cuts off the unused tail of the buffer; callers take the vector's size as the length of the
    // file.
    bytes.resize(used);
    return bytes;
}

template <class T>
T read_as(unsigned char const* at)
{
    // Copied out because a place in the byte buffer need not be aligned for T and holds no object
    // of that type. The bytes are taken in the host's order, which has to be the format's
    // little-endian one. The caller has already made sure that sizeof(T) bytes are there.
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Refuses a record as malformed when its payload is shorter than the fixed
// part T and the `variable` bytes said to follow it.
template <class T>
void require_length(char const* path, std::uint32_t length, std::uint64_t variable, char const* record_name)
{
    // The first test must come first: without it the unsigned subtraction would wrap round for a
    // short payload. The variable part is 64 bits wide so that the sum of two 32-bit lengths
    // cannot wrap either. A module record of 60 bytes has 60 - 32 = 28 for its strings: a build id
    // of 20 and a path of 8 pass, a path of 9 is refused.
    if (length < sizeof(T) || variable > length - sizeof(T))
        refuse(path, EBADMSG, std::string("malformed ") + record_name);
}

// The fixed part of a record's payload.
template <class T>
T read_payload(char const* path, std::uint32_t length, unsigned char const* payload, char const* record_name)
{
    // Only a payload that is too short is refused. A longer one is accepted and its extra bytes
    // are left to the caller, which is how the thread record carries a second fixed part.
    require_length<T>(path, length, 0, record_name);
    return read_as<T>(payload);
}

// Each frame's module by binary search over the modules sorted by start:
// a report may hold a few hundred thousand of them. Of overlapping modules
// (only a forged report has them) the one starting last below the address.
void place_frames(std::vector<crash_report::module> const& modules, std::vector<crash_report::frame>& frames)
{
    // The indices are sorted, not the modules, since frames refer to modules by their place in the
    // report and that order must stay. The sort is stable, so of modules with the same start the
    // later one in the report comes last and is the one chosen below.
    std::vector<std::size_t> by_start(modules.size());
    for (std::size_t i = 0; i < by_start.size(); ++i)
        by_start[i] = i;
    std::stable_sort(by_start.begin(), by_start.end(),
                     [&](std::size_t a, std::size_t b) { return modules[a].start < modules[b].start; });
    for (crash_report::frame& f : frames) {
        // Finds the first module that starts above the address; the one before it is the
        // candidate. With starts 100, 200 and 300, address 250 gives the module at 300, and one
        // step back the module at 200.
        auto const after =
            std::upper_bound(by_start.begin(), by_start.end(), f.address,
                             [&](std::uint64_t address, std::size_t i) { return address < modules[i].start; });
        // The address lies below every module, or there are no modules, so there is nothing to
        // step back to. The frame is left as it was read.
        if (after == by_start.begin())
            continue;
        crash_report::module const& m = modules[*(after - 1)];
        // The end is exclusive, and an address in a gap between modules stays unplaced. The offset
        // is counted from the load bias and not from the start: with a bias of 0x7f0000000000 and
        // a module starting at 0x7f0000001000, address 0x7f0000001234 has offset 0x1234.
        if (f.address < m.end) {
            f.module = *(after - 1);
            f.offset = f.address - m.load_bias;
        }
    }
}

}  // namespace

// The shorter overloads parse the same records as the full one and drop what the caller did not
// ask for, so all of them refuse the same files.
crash_report crash_report::load(char const* path, std::size_t max_frames, std::size_t max_map_bytes)
{
    crash_context unused;
    return load(path, unused, max_frames, max_map_bytes);
}

crash_report crash_report::load(char const* path, crash_context& context, std::size_t max_frames,
                                std::size_t max_map_bytes)
{
    crash_details unused;
    return load(path, context, unused, max_frames, max_map_bytes);
}

namespace {

std::vector<crash_context::register_value> registers_of(format::thread_payload const& thread)
{
    // The names follow the register order laid down in the format, and the position is the only
    // link between the two: a change on one side must be made on the other.
    static constexpr char const* names[format::register_count] = {"rax", "rbx", "rcx", "rdx", "rsi", "rdi",
                                                                  "rbp", "rsp", "r8",  "r9",  "r10", "r11",
                                                                  "r12", "r13", "r14", "r15", "rip", "rflags"};
    std::vector<crash_context::register_value> registers;
    // Without the flag the values mean nothing and the list stays empty, which later prints as no
    // register lines at all.
    if (thread.flags & format::has_registers)
        for (std::size_t i = 0; i < format::register_count; ++i)
            registers.push_back({names[i], thread.registers[i]});
    return registers;
}

// A type as type_info names it, demangled where it can be.
std::string demangled_type(std::string const& mangled)
{
    int status = 0;
    // The demangler returns a buffer from malloc, or null on failure. The text is copied into the
    // string before the buffer is freed, and freeing null does nothing. "St13runtime_error"
    // becomes "std::runtime_error"; a name that cannot be demangled is kept as it was written.
    char* const demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    std::string out = status == 0 && demangled != nullptr ? demangled : mangled;
    std::free(demangled);
    return out;
}

// The whole report file, within the limits on frames and on the map and
// room for the fixed parts (saturating at SIZE_MAX), its header checked.
std::vector<unsigned char> read_report_file(char const* path, std::size_t max_frames, std::size_t max_map_bytes)
{
    // Dividing first detects the overflow before the multiplication could wrap. A caller that
    // passes a huge frame limit gets SIZE_MAX, in effect no limit, instead of a small wrapped
    // number.
    std::size_t const frame_bytes =
        max_frames > SIZE_MAX / sizeof(format::frame_entry) ? SIZE_MAX : max_frames * sizeof(format::frame_entry);
    // The process, the program, the threads' records: a few dozen KiB.
    std::size_t const fixed = 64 * 1024;
    // When the map limit is near SIZE_MAX the first subtraction itself wraps, but then the second
    // test is true and the result is SIZE_MAX all the same. In the plain case, 1000 frames and a
    // map of 1 MiB allow 16000 + 1048576 + 65536 = 1130112 bytes.
    std::size_t const limit = frame_bytes > SIZE_MAX - fixed - max_map_bytes || max_map_bytes > SIZE_MAX - fixed
                                  ? SIZE_MAX
                                  : frame_bytes + max_map_bytes + fixed;
    std::vector<unsigned char> bytes = read_bounded(path, limit);

    if (bytes.empty())
        refuse(path, EBADMSG, "empty file, not a crash report");
    // The size is tested before the magic is compared, so the comparison and the header read below
    // stay inside the buffer. The loop over the records relies on this too, as it starts right
    // after the header.
    if (bytes.size() < sizeof(format::file_header) ||
        std::memcmp(bytes.data(), format::magic, sizeof format::magic) != 0)
        refuse(path, EBADMSG, "not a crash report");
    auto const header = read_as<format::file_header>(bytes.data());
    if (header.version == 0)
        refuse(path, EBADMSG, "not a crash report (format version 0)");
    // Older versions are read as well; only a newer one is refused, with ENOTSUP, so that a caller
    // can tell it from a damaged file. The message gives both version numbers.
    if (header.version > format::version)
        refuse(path, ENOTSUP,
               "format version " + std::to_string(header.version) + " is newer than this reader's " +
                   std::to_string(format::version));
    return bytes;
}

// What the records of a report say, taken in one record at a time.
class record_reader {
public:
    // Clears the caller's context and details, so that objects used for an earlier report carry
    // nothing over. This happens after the header was accepted: a file refused before that leaves
    // them untouched, while one refused in the middle of its records may leave them partly filled.
    record_reader(char const* path, std::size_t max_frames, std::size_t max_map_bytes, crash_context& context,
                  crash_details& details)
        : path(path), max_frames(max_frames), max_map_bytes(max_map_bytes), context(context), details(details)
    {
        context = crash_context();
        details = crash_details();
    }

    // Takes records in file order, and the order carries meaning: a thread record decides where
    // the frames after it go. The caller guarantees that the whole payload is in memory; the
    // functions called here check that it is long enough for its type.
    void read(format::record_header const& record, unsigned char const* payload)
    {
        switch (record.type) {
        case format::process_record:
            process = read_payload<format::process_payload>(path, record.length, payload, "process record");
            have_process = true;
            break;
        case format::frames_record:
            read_frames(record.length, payload,
                        other != nullptr ? other->frames : frames);  // the first thread's are the report's
            break;
        case format::exception_frames_record:
            read_frames(record.length, payload, details.exception.thrown_at);
            break;
        case format::module_record:
            read_module(record.length, payload);
            break;
        case format::thread_record:
            read_thread(record.length, payload);
            break;
        case format::program_record:
            read_program(record.length, payload);
            break;
        case format::frames_left_out_record:
            read_frames_left_out(record.length, payload);
            break;
        case format::exception_record:
            read_exception(record.length, payload);
            break;
        case format::threads_left_out_record:
            details.threads_left_out = read_payload<format::threads_left_out_payload>(path, record.length, payload,
                                                                                      "record of the threads left out")
                                           .count;
            break;
        default:  // a record a later writer of this version added
            break;
        }
        // Tested after the switch so that the process record itself can pass. Any other record in
        // first place, one of an unknown type included, is refused here.
        if (!have_process)  // the writer's first record: without it nothing else means anything
            refuse(path, EBADMSG, "no process record");
    }

    bool have_process = false;
    format::process_payload process = {};
    std::vector<crash_report::frame> frames;  // the first thread's
    std::vector<crash_report::module> modules;

private:
    void read_frames(std::uint32_t length, unsigned char const* payload, std::vector<crash_report::frame>& out)
    {
        // A length that is no multiple of 16 loses its remainder: 40 bytes hold two entries, and
        // the last 8 bytes are ignored.
        std::size_t const count = length / sizeof(format::frame_entry);
        // The count of frames never passes the limit, so this subtraction cannot wrap, whereas
        // adding the two counts could. The limit holds for the whole report, with the frames of
        // all threads and of the exception counted together.
        if (count > max_frames - frame_count)
            refuse(path, EFBIG, "more frames than the limit of " + std::to_string(max_frames));
        frame_count += count;
        for (std::size_t i = 0; i < count; ++i) {
            auto const entry = read_as<format::frame_entry>(payload + i * sizeof(format::frame_entry));
            crash_report::frame f;
            f.address = entry.address;
            f.interrupted = entry.flags & format::interrupted_instruction;
            out.push_back(f);
        }
    }

    void read_module(std::uint32_t length, unsigned char const* payload)
    {
        // Counts the whole payload, fixed part included, before anything is stored. Many small
        // module records therefore use up the limit just as one with a long path does.
        map_bytes += length;
        if (map_bytes > max_map_bytes)
            refuse(path, EFBIG, "module map larger than the limit");
        auto const fields = read_payload<format::module_payload>(path, length, payload, "module record");
        require_length<format::module_payload>(path, length, std::uint64_t(fields.build_id_length) + fields.path_length,
                                               "module record");
        char const* const id = reinterpret_cast<char const*>(payload + sizeof fields);
        crash_report::module m;
        m.start = fields.start;
        m.end = fields.end;
        m.load_bias = fields.load_bias;
        // The build id is raw bytes and may contain zeros, so it is taken by length and not as a C
        // string. The path follows it directly, with no separator or terminator.
        m.build_id.assign(id, fields.build_id_length);
        m.path.assign(id + fields.build_id_length, fields.path_length);
        modules.push_back(std::move(m));
    }

    // The first thread record is the report's own thread; the records after
    // any later one are that other thread's.
    void read_thread(std::uint32_t length, unsigned char const* payload)
    {
        auto const thread = read_payload<format::thread_payload>(path, length, payload, "thread record");
        // The bounded length keeps the read inside the 16 bytes of the field even when the file
        // has no NUL in it.
        std::string name(thread.name, ::strnlen(thread.name, sizeof thread.name));
        if (!have_thread) {
            have_thread = true;
            context.thread_id = thread.thread_id;
            context.thread_name = std::move(name);
            context.signal_code = thread.signal_code;
            if (thread.flags & format::has_sender) {
                context.sender_pid = thread.sender_pid;
                context.sender_uid = thread.sender_uid;
            }
            context.registers = registers_of(thread);
            return;
        }
        // Only later threads need the second fixed part. The first thread's record is taken
        // without it, because in version 1 the record ends after the first part.
        require_length<format::thread_payload>(path, length, sizeof(format::thread_more_payload), "thread record");
        auto const more = read_as<format::thread_more_payload>(payload + sizeof thread);
        // Points into the vector, which may move its elements when it grows. That does no harm
        // because the pointer is replaced at each growth, but nothing else may add to this vector
        // while records are being read.
        other = &details.other_threads.emplace_back();
        other->thread_id = thread.thread_id;
        other->name = std::move(name);
        // A thread that did not answer still counts as crashed when the record gives it a signal
        // of its own. With role no_answer and signal 11 it crashed and its stack is lacking; with
        // role no_answer and signal 0 it was merely asked and stayed silent.
        other->crashed = more.role == format::faulted || (more.role == format::no_answer && more.signal_number != 0);
        other->answered = more.role != format::no_answer;
        other->signal_number = more.signal_number;
        other->signal_code = thread.signal_code;
        other->fault_address = more.fault_address;
        if (thread.flags & format::has_sender) {
            other->sender_pid = thread.sender_pid;
            other->sender_uid = thread.sender_uid;
        }
        other->registers = registers_of(thread);
    }

    void read_program(std::uint32_t length, unsigned char const* payload)
    {
        auto const program = read_payload<format::program_payload>(path, length, payload, "program record");
        require_length<format::program_payload>(
            path, length, std::uint64_t(program.path_length) + program.command_line_length, "program record");
        char const* const text = reinterpret_cast<char const*>(payload + sizeof program);
        context.program_path.assign(text, program.path_length);
        context.command_line.clear();
        // NUL-separated, each argument ending with one unless the cut fell inside it.
        char const* argument = text + program.path_length;
        char const* const end = argument + program.command_line_length;
        // "ls", NUL, "-l", NUL gives two arguments. When the cut leaves "ls", NUL, "-", the last
        // piece has no NUL and is kept as far as it goes. Two NULs in a row give an empty
        // argument, as the program received it. No empty argument is added after the final NUL.
        while (argument < end) {
            char const* const next = std::find(argument, end, '\0');
            context.command_line.emplace_back(argument, next);
            argument = next == end ? end : next + 1;
        }
        context.command_line_cut = program.flags & format::command_line_cut;
    }

    void read_frames_left_out(std::uint32_t length, unsigned char const* payload)
    {
        std::uint64_t const count =
            read_payload<format::frames_left_out_payload>(path, length, payload, "record of the frames left out").count;
        // The place of the gap is the number of frames read for this thread so far, so the record
        // has to stand between the inner and the outer frames. After 5 inner frames the gap is at
        // index 5, the index the first outer frame then gets.
        if (other != nullptr) {
            other->frames_left_out = count;
            other->frames_left_out_at = other->frames.size();
        } else {
            context.frames_left_out = count;
            context.frames_left_out_at = frames.size();
        }
    }

    void read_exception(std::uint32_t length, unsigned char const* payload)
    {
        auto const exception = read_payload<format::exception_payload>(path, length, payload, "exception record");
        require_length<format::exception_payload>(
            path, length, std::uint64_t(exception.type_length) + exception.what_length, "exception record");
        char const* const text = reinterpret_cast<char const*>(payload + sizeof exception);
        // The record's mere presence says that std::terminate was called. Whether an exception was
        // active at that moment is a separate flag, and the listing words the two cases
        // differently.
        details.terminate = true;
        details.has_exception = exception.flags & format::has_exception;
        details.exception.type = demangled_type(std::string(text, exception.type_length));
        details.exception.is_std_exception = exception.flags & format::is_std_exception;
        details.exception.what.assign(text + exception.type_length, exception.what_length);
        details.exception.what_cut = exception.flags & format::what_cut;
    }

    char const* path;
    std::size_t max_frames;
    std::size_t max_map_bytes;
    crash_context& context;
    crash_details& details;
    std::size_t map_bytes = 0;
    std::size_t frame_count = 0;  // of all the threads
    bool have_thread = false;
    crash_thread* other = nullptr;  // the thread whose records these are, when not the first
};

}  // namespace

crash_report crash_report::load(char const* path, crash_context& context, crash_details& details,
                                std::size_t max_frames, std::size_t max_map_bytes)
{
    // Throws before any report is built if the file cannot be read or its header is not accepted.
    std::vector<unsigned char> const bytes = read_report_file(path, max_frames, max_map_bytes);
    crash_report report;
    report.format_version = read_as<format::file_header>(bytes.data()).version;
    record_reader records(path, max_frames, max_map_bytes, context, details);
    std::size_t at = sizeof(format::file_header);
    // A writer that stopped leaves its sections up to a point, the last one
    // possibly cut: what is whole is kept, the report marked incomplete.
    while (bytes.size() - at >= sizeof(format::record_header)) {
        // The position never passes the end of the buffer, which keeps the subtractions in this
        // loop from wrapping: it moves over a header only when one fits, and over a payload only
        // when its padded length fits.
        auto const record = read_as<format::record_header>(bytes.data() + at);
        at += sizeof record;
        if (record.type == format::end_record) {
            // Set here and nowhere else in this function: a file whose records merely run out at a
            // clean boundary is still incomplete. Bytes after the end record are not looked at.
            report.is_complete = true;
            break;
        }
        // The padding has to be there too. A payload of 20 bytes needs 24, and with only 20 left
        // the record is dropped as cut, though its content would be whole.
        if (bytes.size() - at < format::padded(record.length))
            break;
        records.read(record, bytes.data() + at);
        at += format::padded(record.length);
    }
    // Reached when the file held no whole record, or began with the end record. Other records
    // without a process record were already refused by the reader.
    if (!records.have_process)
        refuse(path, EBADMSG, "truncated");

    format::process_payload const& process = records.process;
    report.process_id = process.pid;
    report.signal = process.signal_number;
    // The field is used only when its flag is set; 0 then stands for no address, and the text
    // functions leave the address out for it.
    report.fault = process.flags & format::has_fault_address ? process.fault_address : 0;
    report.seconds = process.seconds;
    report.nanoseconds = process.nanoseconds;
    report.frame_list = std::move(records.frames);
    report.module_list = std::move(records.modules);
    // Placed only now, when all modules are known, since the file may list frames before the
    // modules they lie in. Each list of frames needs its own call, and all of them index the same
    // module list.
    place_frames(report.module_list, report.frame_list);
    for (crash_thread& thread : details.other_threads)
        place_frames(report.module_list, thread.frames);
    place_frames(report.module_list, details.exception.thrown_at);
    return report;
}

namespace {

// An offline session over the module files on disk, each placed at the load
// bias it had in the crashed process, so that captured addresses look up as
// they are.
class offline_session {
public:
    // For the frames of `lists`, each a list of frames of the report.
    offline_session(crash_report const& report, std::vector<std::vector<crash_report::frame> const*> const& lists,
                    crash_describe_options const& options)
        : module_problems(report.modules().size())
    {
        search.directories = options.debug_directories;
        search.debuginfod = options.debuginfod;
        // On failure the session stays null and the object can still be used: describe then gives
        // the libdwfl error as the problem of each frame that lies in a module.
        session = ::dwfl_begin(&callbacks);
        if (session == nullptr)
            return;
        // Only the modules that hold frames: opening every file of the map
        // would cost more than describing.
        std::vector<bool> holds_frames(module_problems.size());
        // A module's index in the report is also its index in holds_frames and module_problems.
        // Modules without frames are never opened, so describe must only be given frames from the
        // lists passed here.
        for (std::vector<crash_report::frame> const* frames : lists)
            for (crash_report::frame const& f : *frames)
                if (f.module != crash_report::no_module)
                    holds_frames[f.module] = true;
        ::dwfl_report_begin(session);
        std::size_t opened = 0;
        for (std::size_t i = 0; i < module_problems.size(); ++i) {
            if (!holds_frames[i])
                continue;
            crash_report::module const& m = report.modules()[i];
            // Counts the modules tried, not those opened with success, so unreadable files use up
            // the limit as well. Frames in the modules beyond it keep their address and carry this
            // text as their problem.
            if (opened == max_described_modules) {
                module_problems[i] =
                    "not described: frames lie in more than " + std::to_string(max_described_modules) + " modules";
                continue;
            }
            ++opened;
            // The deployed file, or a kept copy of the build that crashed.
            std::string file = m.path;
            // The kept copies are searched only when the file at the recorded path is absent or
            // has another build id. If none matches, the recorded path is still tried, and the
            // checks below say whether it is missing or was rebuilt. A module without a build id
            // has nothing to compare and uses its own path.
            if (!m.build_id.empty() && detail::build_id_of_file(m.path.c_str()) != m.build_id) {
                std::string const kept = kept_copy(m, options.binary_directories);
                if (!kept.empty())
                    file = kept;
            }
            // A report names the files to open: a FIFO or a device there must
            // not stall or flood the reader.
            struct stat st;
            if (::stat(file.c_str(), &st) != 0) {
                module_problems[i] = "module " + m.path + " is missing";
                continue;
            }
            // The module keeps the path from the report as its name even when a kept copy is
            // opened. With -1 libdwfl opens the file itself, and the final true makes the load
            // bias an amount added to the addresses in the file: code at 0x1234 in the file is
            // found at bias + 0x1234, where the crashed process had it.
            Dwfl_Module* const handle =
                S_ISREG(st.st_mode) ? ::dwfl_report_elf(session, m.path.c_str(), file.c_str(), -1, m.load_bias, true)
                                    : nullptr;
            if (handle == nullptr) {
                module_problems[i] = "cannot read module " + m.path;
                continue;
            }
            void** user_data = nullptr;
            ::dwfl_module_info(handle, &user_data, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            // Each module is given the address of this object's search settings for its debug
            // information lookups. The object must therefore stay in place while the session
            // lives, which the deleted copy operations below ensure.
            if (user_data != nullptr)
                *user_data = &search;
            unsigned char const* bits = nullptr;
            GElf_Addr where = 0;
            Dwarf_Addr bias = 0;
            ::dwfl_module_getelf(handle, &bias);
            int const length = ::dwfl_module_build_id(handle, &bits, &where);
            std::string const on_disk =
                length > 0 ? std::string(reinterpret_cast<char const*>(bits), length) : std::string();
            // Compared after the module was reported, on the file that was in fact chosen. Two
            // empty ids count as equal; an id on one side only counts as a difference. Any problem
            // stored here keeps describe from looking up lines that would belong to another build.
            if (on_disk != m.build_id)
                module_problems[i] = "module " + m.path + " was rebuilt since the crash (build id differs)";
        }
        ::dwfl_report_end(session, nullptr, nullptr);
    }
    ~offline_session()
    {
        // Runs before the members are destroyed, so the search settings the modules point to
        // outlive the session.
        if (session != nullptr)
            ::dwfl_end(session);
    }
    offline_session(offline_session const&) = delete;
    offline_session& operator=(offline_session const&) = delete;

    crash_frame_chain describe(crash_report::frame const& f)
    {
        crash_frame_chain described;
        crash_frame_description& out = described.frame;
        // The problems are tested from the general to the particular, and the first one found ends
        // the lookup. The order matters: the index is valid for module_problems only once the
        // no-module case is out of the way.
        if (f.module == crash_report::no_module) {
            out.problem = "in no module of the crashed process";
            return described;
        }
        if (session == nullptr) {
            out.problem = "cannot start describing: " + std::string(::dwfl_errmsg(-1));
            return described;
        }
        out.problem = module_problems[f.module];
        if (!out.problem.empty())
            return described;
        // A return address follows the call: the call's line is one byte back.
        Dwarf_Addr const looked_up = f.interrupted ? f.address : f.address - 1;
        detail::source_info info;
        // When nothing is found the description stays empty without a problem, and the listing
        // falls back to the address, the module path and the offset. The calls the function was
        // inlined into are kept in the order the lookup gave them.
        if (detail::describe_address(session, looked_up, info, functions)) {
            out.function = std::move(info.function);
            out.file = std::move(info.file);
            out.line = info.line;
            for (detail::function_location& caller : info.callers)
                described.inlined_into.push_back({std::move(caller.function), std::move(caller.file), caller.line});
        }
        return described;
    }

private:
    // A writer keeps 256 frames, so no real report has more modules to open;
    // a forged one naming one file at thousands of places would cost
    // gigabytes of libdw's memory.
    static constexpr std::size_t max_described_modules = 1024;
    // A file with the module's build id in one of the directories: by that
    // id in a .build-id tree (xx/rest), else by the module's file name.
    static std::string kept_copy(crash_report::module const& m, std::vector<std::string> const& directories)
    {
        std::string const hex = detail::build_id_hex(m.build_id);
        // Without a slash rfind returns npos, and npos + 1 is 0, so the whole path is taken as the
        // name.
        std::string const name = m.path.substr(m.path.rfind('/') + 1);
        for (std::string const& directory : directories) {
            // For a build id of the bytes ab cd 12 the first candidate is .build-id/ab/cd12 and
            // the second the module's file name. The caller passes only modules with a build id,
            // so there are digits to split. A candidate counts only if its own id matches; its
            // name alone proves nothing.
            for (std::string const& candidate :
                 {directory + "/.build-id/" + hex.substr(0, 2) + "/" + hex.substr(2), directory + "/" + name}) {
                if (detail::build_id_of_file(candidate.c_str()) == m.build_id)
                    return candidate;
            }
        }
        return std::string();
    }

    // The callbacks hold the address of this pointer, not its value, so it needs static storage
    // like the callbacks themselves.
    static char* debuginfo_path;
    static Dwfl_Callbacks const callbacks;
    detail::debug_search search;  // the modules' user data
    Dwfl* session = nullptr;
    detail::function_index functions;          // kept from frame to frame
    std::vector<std::string> module_problems;  // why a module cannot describe, or empty
};

char* offline_session::debuginfo_path = nullptr;
Dwfl_Callbacks const offline_session::callbacks = {::dwfl_build_id_find_elf, detail::find_local_debuginfo,
                                                   ::dwfl_offline_section_address, &offline_session::debuginfo_path};

void append_hex(std::string& out, std::uint64_t value)
{
    detail::append_hex_address(out, reinterpret_cast<void const*>(value));
}

// Source files read for the snippets of one listing, each at most once.
class source_files {
public:
    // The file's lines, or null when it cannot be read as a regular file of
    // reasonable size: a report names the files, and a FIFO or a device there
    // must not stall or flood the listing.
    std::vector<std::string> const* lines_of(std::string const& path)
    {
        // A file that failed once has an empty entry, so it is not tried again for the next frame.
        // Map elements do not move when others are added, so a returned pointer stays valid as
        // long as this object.
        auto const known = files.find(path);
        if (known != files.end())
            return known->second.empty() ? nullptr : &known->second;
        std::vector<std::string>& lines = files[path];
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > max_source_bytes)
            return nullptr;
        std::ifstream in(path, std::ios::binary);
        for (std::string line; std::getline(in, line);)
            lines.push_back(std::move(line));
        return lines.empty() ? nullptr : &lines;
    }

private:
    static constexpr off_t max_source_bytes = off_t(1) << 24;
    std::map<std::string, std::vector<std::string>> files;
};

// A source line as the terminal may show it: control characters, such as an
// escape sequence's, become "?"; tabs stay.
void append_source_text(std::string& out, std::string const& line)
{
    // The cast matters where char is signed: the bytes of a UTF-8 character would otherwise be
    // negative, compare below 0x20 and turn into "?".
    for (char const c : line)
        out += (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == '\x7f' ? '?' : c;
}

// The lines around `line`, each as "      NN | text", the frame's own marked
// with ">" in place of the first blank.
void append_snippet(std::string& out, std::vector<std::string> const& lines, std::size_t line, std::size_t context,
                    bool color)
{
    if (line == 0 || line > lines.size())
        return;
    std::size_t const first = line > context ? line - context : 1;
    std::size_t const last = std::min(lines.size(), line + context);
    std::size_t const width = std::to_string(last).size();
    for (std::size_t n = first; n <= last; ++n) {
        bool const here = n == line;
        if (color && here)
            out += "\x1b[1m";
        out += here ? "    >" : "     ";
        std::string const number = std::to_string(n);
        out.append(width - number.size() + 1, ' ');
        out += number;
        out += " | ";
        append_source_text(out, lines[n - 1]);
        if (color && here)
            out += "\x1b[0m";
        out += '\n';
    }
}

// Colours of the listing's parts on a terminal.
constexpr char const* function_color = "\x1b[1m";   // bold
constexpr char const* location_color = "\x1b[32m";  // green
constexpr char const* problem_color = "\x1b[31m";   // red
constexpr char const* no_color = "\x1b[0m";

void append_colored(std::string& out, std::string const& text, char const* color, bool use)
{
    if (use)
        out += color;
    out += text;
    if (use)
        out += no_color;
}

void append_registers(std::string& out, std::vector<crash_context::register_value> const& registers)
{
    std::size_t const per_line = 4;
    for (std::size_t i = 0; i < registers.size(); ++i) {
        // Names are padded to 6 characters, the length of "rflags", so the columns line up. The
        // newline comes after each fourth register and after the last one: 18 registers make four
        // full lines and one of two.
        crash_context::register_value const& r = registers[i];
        out += "  ";
        std::string name = r.name;
        name.resize(6, ' ');
        out += name;
        out += ' ';
        append_hex(out, r.value);
        if (i % per_line == per_line - 1 || i + 1 == registers.size())
            out += '\n';
    }
}

// The thread, the reason, the program and the registers, a line each.
void append_context(std::string& out, crash_report const& report, crash_context const& context)
{
    // Each part is printed only when the report has it, so an empty context adds no blank or
    // half-filled lines.
    if (context.thread_id != 0) {
        out += "thread " + std::to_string(context.thread_id);
        if (!context.thread_name.empty())
            out += " \"" + context.thread_name + '"';
        out += '\n';
    }
    std::string const reason = crash_reason(report, context);
    if (!reason.empty())
        out += "reason: " + reason + '\n';
    if (!context.program_path.empty())
        out += "program: " + context.program_path + '\n';
    if (!context.command_line.empty()) {
        out += "command line:";
        for (std::string const& argument : context.command_line)
            out += ' ' + argument;
        if (context.command_line_cut)
            out += " ... (cut)";
        out += '\n';
    }
    append_registers(out, context.registers);
}

}  // namespace

namespace {

std::vector<crash_frame_chain> describe_in(offline_session& session, std::vector<crash_report::frame> const& frames)
{
    std::vector<crash_frame_chain> out;
    out.reserve(frames.size());
    for (crash_report::frame const& f : frames)
        out.push_back(session.describe(f));
    return out;
}

}  // namespace

std::vector<crash_frame_chain> describe_with_inline_chains(crash_report const& report,
                                                           crash_describe_options const& options)
{
    return describe_with_inline_chains(report, report.frames(), options);
}

std::vector<crash_frame_chain> describe_with_inline_chains(crash_report const& report,
                                                           std::vector<crash_report::frame> const& frames,
                                                           crash_describe_options const& options)
{
    // The session lasts for this call only, so each call opens the modules again. The frames must
    // come from this same report, as their module numbers are indices into its list.
    offline_session session(report, {&frames}, options);
    return describe_in(session, frames);
}

std::vector<crash_frame_description> describe(crash_report const& report)
{
    // Describes the innermost function of each frame and drops the calls it was inlined into. The
    // result has one entry per frame, in the same order.
    std::vector<crash_frame_chain> described = describe_with_inline_chains(report);
    std::vector<crash_frame_description> out;
    out.reserve(described.size());
    for (crash_frame_chain& d : described)
        out.push_back(std::move(d.frame));
    return out;
}

namespace {

// The si_code of a fault the kernel raised, in words; the codes count from 1.
char const* fault_reason(int signal_number, int code)
{
    static constexpr char const* segv[] = {"address not mapped", "invalid permissions", "bounds check failed",
                                           "protection key denied"};
    // The repeated text is needed: the tables are indexed by code, and codes 4 and 5 both speak of
    // a memory error. Dropping one entry would leave code 5 without words.
    static constexpr char const* bus[] = {"invalid address alignment", "nonexistent physical address",
                                          "object-specific hardware error", "hardware memory error",
                                          "hardware memory error"};
    static constexpr char const* ill[] = {"illegal opcode",    "illegal operand",     "illegal addressing mode",
                                          "illegal trap",      "privileged opcode",   "privileged register",
                                          "coprocessor error", "internal stack error"};
    static constexpr char const* fpe[] = {"integer divide by zero",           "integer overflow",
                                          "floating-point divide by zero",    "floating-point overflow",
                                          "floating-point underflow",         "floating-point inexact result",
                                          "floating-point invalid operation", "subscript out of range"};
    auto const pick = [code](char const* const* words, std::size_t count) {
        // Code 2 of SIGSEGV picks entry 1, "invalid permissions". A code outside the table gives
        // null, and the caller then prints the bare number.
        return code >= 1 && std::size_t(code) <= count ? words[code - 1] : nullptr;
    };
    switch (signal_number) {
    case SIGSEGV:
        return pick(segv, std::size(segv));
    case SIGBUS:
        return pick(bus, std::size(bus));
    case SIGILL:
        return pick(ill, std::size(ill));
    case SIGFPE:
        return pick(fpe, std::size(fpe));
    default:
        return nullptr;
    }
}

}  // namespace

namespace {

std::string reason(int signal_number, int code, void const* fault_address, std::int64_t sender_pid,
                   std::int64_t sender_uid)
{
    std::string out;
    // A sender is looked at first, because a sent signal has no fault to explain, whatever its
    // number. A negative process id means that there is none.
    if (sender_pid >= 0) {
        out = code == SI_TKILL ? "sent to the thread by process " : "sent by process ";
        out += std::to_string(sender_pid);
        out += " (user " + std::to_string(sender_uid) + ')';
        if (code == SI_QUEUE)
            out += " with sigqueue";
        return out;
    }
    // This code is positive, so it has to be tested before the tables; otherwise it would be
    // printed as a bare number.
    if (code == SI_KERNEL)
        return "raised by the kernel (a general protection fault, such as a non-canonical address)";
    // Codes of 0 and below belong to signals sent by a program. Without a known sender nothing
    // useful can be said, and the empty string makes the callers leave the reason out.
    if (code <= 0)
        return out;
    char const* const words = fault_reason(signal_number, code);
    out = words != nullptr ? words : "code " + std::to_string(code);
    if (fault_address != nullptr) {
        out += " at ";
        detail::append_hex_address(out, fault_address);
    }
    return out;
}

}  // namespace

std::string crash_reason(crash_report const& report, crash_context const& context)
{
    return reason(report.signal_number(), context.signal_code, report.fault_address(), context.sender_pid,
                  context.sender_uid);
}

std::string crash_reason(crash_thread const& thread)
{
    // A thread that was only asked for its stack has no reason of its own to report.
    if (!thread.crashed)
        return std::string();
    return reason(thread.signal_number, thread.signal_code, reinterpret_cast<void const*>(thread.fault_address),
                  thread.sender_pid, thread.sender_uid);
}

std::string to_string(crash_report const& report)
{
    return to_string(report, crash_describe_options());
}

std::string to_string(crash_report const& report, crash_describe_options const& options)
{
    return to_string(report, crash_context(), options);
}

std::string to_string(crash_report const& report, crash_context const& context, crash_describe_options const& options)
{
    return to_string(report, context, crash_details(), options);
}

namespace {

void append_signal(std::string& out, int signal_number)
{
    out += "signal ";
    out += std::to_string(signal_number);
    // Signal 11 prints as "signal 11 (SIGSEGV)". A number without an abbreviation gives null here,
    // and only the number is printed.
    if (char const* const name = ::sigabbrev_np(signal_number)) {
        out += " (SIG";
        out += name;
        out += ')';
    }
}

// The numbered listing of one list of frames; with a number of frames left
// out, the frames after them numbered by their depth.
void append_listing(std::string& out, crash_report const& report, std::vector<crash_report::frame> const& frames,
                    std::vector<crash_frame_chain> const& described, std::uint64_t frames_left_out,
                    std::size_t frames_left_out_at, crash_describe_options const& options, source_files& sources)
{
    bool const color = options.color;
    for (std::size_t i = 0; i < described.size(); ++i) {
        crash_report::frame const& f = frames[i];
        crash_frame_description const& d = described[i].frame;
        // Frames keep their depth in the stack across the ones left out.
        std::uint64_t depth = i;
        // The frames after the gap go on with their true depth. With 5 inner frames kept and 100
        // left out, index 4 prints as 4, then comes the line about the gap, and index 5 prints as
        // 105.
        if (frames_left_out != 0 && i >= frames_left_out_at) {
            if (i == frames_left_out_at)
                out += "    ... " + std::to_string(frames_left_out) + " frames left out ...\n";
            depth += frames_left_out;
        }
        if (depth < 10)
            out += ' ';
        detail::append_decimal(out, depth);
        out += "# ";
        if (!d.function.empty())
            append_colored(out, d.function, function_color, color);
        else
            append_hex(out, f.address);
        if (!d.file.empty()) {
            out += " at ";
            std::string location = d.file;
            if (d.line != 0) {
                location += ':';
                detail::append_decimal(location, d.line);
            }
            // Without a source file the module path and offset are printed instead, which is
            // enough to look the frame up by hand later. A frame in no module gets neither.
            append_colored(out, location, location_color, color);
        } else if (f.module != crash_report::no_module) {
            out += " in ";
            out += report.modules()[f.module].path;
            out += " +";
            append_hex(out, f.offset);
        }
        if (!d.problem.empty())
            append_colored(out, " (" + d.problem + ")", problem_color, color);
        out += '\n';
        if (options.source_context > 0 && !d.file.empty()) {
            if (std::vector<std::string> const* const lines = sources.lines_of(d.file))
                append_snippet(out, *lines, d.line, options.source_context, color);
        }
        // Inlined calls follow their frame without a number, as they have no stack frame of their
        // own and would shift the depths of the frames after them.
        for (inline_frame const& caller : described[i].inlined_into)
            detail::append_inlined_call(out, caller.function, caller.file, caller.line);
    }
}

}  // namespace

std::string to_string(crash_report const& report, crash_context const& context, crash_details const& details,
                      crash_describe_options const& options)
{
    std::string out = "crash report of process ";
    out += std::to_string(report.pid());
    if (report.signal_number() != 0) {
        out += ", ";
        append_signal(out, report.signal_number());
    }
    if (report.fault_address() != nullptr) {
        out += ", fault address ";
        detail::append_hex_address(out, report.fault_address());
    }
    std::time_t const when = static_cast<std::time_t>(report.time_seconds());
    std::tm utc = {};
    char stamp[32];
    // The time is left out when it cannot be broken down into a date, as with a damaged value. The
    // text takes 20 characters, as in 2001-02-03T04:05:06Z, and fits the buffer for any four-digit
    // year.
    if (::gmtime_r(&when, &utc) != nullptr && std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc) > 0) {
        out += ", at ";
        out += stamp;
    }
    if (!report.complete())
        out += ", incomplete (the crashed process stopped while writing it)";
    out += '\n';
    append_context(out, report, context);
    if (details.terminate) {
        crash_exception const& e = details.exception;
        if (!details.has_exception) {
            out += "std::terminate called without an active exception\n";
        } else {
            out += "std::terminate called after throwing " + e.type;
            // Only an exception derived from std::exception has a message; for any other type the
            // line ends with the type name.
            if (e.is_std_exception)
                out += "\n  what(): " + e.what + (e.what_cut ? " ... (cut)" : "");
            out += '\n';
        }
    }

    // One session serves all lists, so a module that holds frames of several threads is opened
    // once. A list missing here would have its modules left unopened, and its frames could not be
    // described.
    std::vector<std::vector<crash_report::frame> const*> lists = {&report.frames(), &details.exception.thrown_at};
    for (crash_thread const& thread : details.other_threads)
        lists.push_back(&thread.frames);
    offline_session session(report, lists, options);
    source_files sources;
    append_listing(out, report, report.frames(), describe_in(session, report.frames()), context.frames_left_out,
                   context.frames_left_out_at, options, sources);
    if (!details.exception.thrown_at.empty()) {
        out += "thrown at:\n";
        append_listing(out, report, details.exception.thrown_at, describe_in(session, details.exception.thrown_at), 0,
                       0, options, sources);
    }
    for (crash_thread const& thread : details.other_threads) {
        out += "\nthread " + std::to_string(thread.thread_id);
        if (!thread.name.empty())
            out += " \"" + thread.name + '"';
        // Whether a thread answered is tested first: a silent one has no frames to show, and the
        // wording tells a crash without a captured stack from a plain lack of an answer.
        if (!thread.answered)
            out += thread.crashed ? ", crashed too, its stack not captured in time" : ", did not answer";
        else if (thread.crashed)
            out += ", crashed too";
        out += '\n';
        if (thread.crashed) {
            out += "  ";
            append_signal(out, thread.signal_number);
            std::string const why = crash_reason(thread);
            if (!why.empty())
                out += ": " + why;
            out += '\n';
        }
        append_registers(out, thread.registers);
        append_listing(out, report, thread.frames, describe_in(session, thread.frames), thread.frames_left_out,
                       thread.frames_left_out_at, options, sources);
    }
    if (details.threads_left_out != 0)
        out += "\n" + std::to_string(details.threads_left_out) + " more threads left out of the report\n";
    return out;
}

KELVO_STRING_NAMESPACE_END
