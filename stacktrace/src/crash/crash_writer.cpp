// Writing a crash report and the crash handler that does it. Everything here
// runs inside signal handlers: no allocation, no lock, no stdio; only system
// calls, the unwinder and memory the kernel has checked for us.
#include "crash_format.hpp"

#include <kelvo/stacktrace/crash_report.hpp>
#include <kelvo/stacktrace/detail/from_exception.hpp>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csetjmp>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <typeinfo>

#include <cxxabi.h>
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

// Of kelvo_stacktrace_from_exception when the program links it, null otherwise.
namespace kelvo::stacktrace::impl {
void const* current_exception_stacktrace() noexcept __attribute__((weak));
}

namespace kelvo {
namespace stacktrace {
namespace {

namespace format = detail::crash_format;

// Deeper stacks keep both ends: the innermost frames explain a crash, the
// outermost say which thread and task it was (the entry of a deep recursion).
constexpr std::size_t innermost_frames = 192;
constexpr std::size_t outermost_frames = 64;
constexpr std::size_t max_frames = innermost_frames + outermost_frames;
// The walk stops there: an overflowed stack of the smallest frames has fewer.
constexpr std::uint64_t max_walked_frames = std::uint64_t(1) << 22;

// Where the walk's frame number `n` is kept: the outermost frames in a ring.
constexpr std::size_t frame_slot(std::uint64_t n) noexcept
{
    return n < max_frames ? std::size_t(n) : innermost_frames + std::size_t((n - innermost_frames) % outermost_frames);
}

// Buffered output to a descriptor, a record at a time: a record never spans
// two writes, so that what reached the file is whole records and a section
// given up halfway leaves nothing cut behind. The first failing write
// sticks, with its errno.
class report_sink {
public:
    explicit report_sink(int fd) noexcept : fd(fd) {}

    // Starts a record whose payload of `length` bytes the caller puts next,
    // then pads with end_record().
    void begin_record(std::uint32_t type, std::size_t length) noexcept
    {
        if (used + sizeof(format::record_header) + format::padded(length) > sizeof buffer)
            flush();
        format::record_header const header = {type, static_cast<std::uint32_t>(length)};
        put(&header, sizeof header);
    }

    void put(void const* data, std::size_t length) noexcept
    {
        char const* bytes = static_cast<char const*>(data);
        while (length > 0 && !failed) {
            if (used == sizeof buffer)
                flush();
            std::size_t const n = length < sizeof buffer - used ? length : sizeof buffer - used;
            std::memcpy(buffer + used, bytes, n);
            used += n;
            bytes += n;
            length -= n;
        }
    }

    void end_record(std::size_t length) noexcept
    {
        static constexpr char zeros[8] = {};
        put(zeros, format::padded(length) - length);
    }

    void put_record(std::uint32_t type, void const* payload, std::size_t length) noexcept
    {
        begin_record(type, length);
        put(payload, length);
        end_record(length);
    }

    // Drops what is not yet written: the records of a section given up.
    void discard() noexcept { used = 0; }

    // True when everything put so far reached the descriptor.
    bool flush() noexcept
    {
        std::size_t done = 0;
        while (done < used && !failed) {
            ssize_t const r = ::write(fd, buffer + done, used - done);
            if (r > 0)
                done += static_cast<std::size_t>(r);
            else if (r == 0)  // no progress and no reason given
                fail(EIO);
            else if (errno != EINTR)
                fail(errno);
        }
        used = 0;
        if (failed)
            errno = saved_errno;
        return !failed;
    }

private:
    void fail(int error) noexcept
    {
        failed = true;
        saved_errno = error;
    }

    int fd;
    bool failed = false;
    int saved_errno = 0;
    std::size_t used = 0;
    char buffer[8192];  // more than the longest record: a module with a PATH_MAX path
};

// Reads the crashed process's memory through the kernel, which checks it: an
// unmapped page, or a file page past the end of a truncated file, fails the
// copy instead of raising a second fault inside the handler. Through
// process_vm_readv, or a pipe where a sandbox refuses that.
class checked_memory {
public:
    checked_memory() noexcept = default;
    checked_memory(checked_memory const&) = delete;
    checked_memory& operator=(checked_memory const&) = delete;
    ~checked_memory()
    {
        if (pipe_fds[0] != -1) {
            ::close(pipe_fds[0]);
            ::close(pipe_fds[1]);
        }
    }

    // Copies up to a page from `from` in one call, to serve the copies that
    // follow from inside it: a module's headers are in its first page.
    void keep(std::uint64_t from, std::size_t length) noexcept
    {
        kept_length = 0;
        length = length < page ? length : page;
        if (copy(kept, from, length)) {
            kept_from = from;
            kept_length = length;
        }
    }

    // Copies `length` bytes, at most a page, from the address `from`.
    bool copy(void* to, std::uint64_t from, std::size_t length) noexcept
    {
        if (from >= kept_from && from - kept_from <= kept_length && length <= kept_length - (from - kept_from)) {
            std::memcpy(to, kept + (from - kept_from), length);
            return true;
        }
        if (length == 0 || length > page)
            return length == 0;
        int const saved_errno = errno;
        bool const copied = vm_read_refused ? copy_through_pipe(to, from, length) : copy_directly(to, from, length);
        errno = saved_errno;
        return copied;
    }

    template <class T>
    bool copy(T& to, std::uint64_t from) noexcept
    {
        return copy(&to, from, sizeof to);
    }

private:
    static constexpr std::size_t page = 4096;  // a pipe takes that much at once

    bool copy_directly(void* to, std::uint64_t from, std::size_t length) noexcept
    {
        iovec local = {to, length};
        iovec remote = {reinterpret_cast<void*>(from), length};
        ssize_t const r = ::process_vm_readv(process, &local, 1, &remote, 1, 0);
        if (r >= 0 || errno == EFAULT || errno == ENOMEM)
            return r == ssize_t(length);
        vm_read_refused = true;  // EPERM or ENOSYS: not allowed here
        return copy_through_pipe(to, from, length);
    }

    bool copy_through_pipe(void* to, std::uint64_t from, std::size_t length) noexcept
    {
        if (pipe_fds[0] == -1 && ::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            pipe_fds[0] = pipe_fds[1] = -1;
            return false;
        }
        ssize_t const written = ::write(pipe_fds[1], reinterpret_cast<void const*>(from), length);
        if (written <= 0)
            return false;
        ssize_t const r = ::read(pipe_fds[0], to, std::size_t(written));
        return r == written && std::size_t(written) == length;
    }

    pid_t const process = ::getpid();
    int pipe_fds[2] = {-1, -1};
    bool vm_read_refused = false;
    std::uint64_t kept_from = 0;
    std::size_t kept_length = 0;
    unsigned char kept[page];
};

std::uint64_t parse_hex(char const*& p) noexcept
{
    std::uint64_t value = 0;
    for (;; ++p) {
        char const c = *p;
        if (c >= '0' && c <= '9')
            value = value * 16 + std::uint64_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + std::uint64_t(c - 'a' + 10);
        else
            return value;
    }
}

char const* skip_field(char const* p) noexcept
{
    while (*p != ' ' && *p != '\0')
        ++p;
    while (*p == ' ')
        ++p;
    return p;
}

// One line of /proc/self/maps: "start-end perms offset major:minor inode   path".
struct mapping {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool readable = false;
    bool executable = false;
    std::uint64_t offset = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    char const* path = "";  // empty for anonymous memory
};

bool parse_mapping(char const* text, mapping& out) noexcept
{
    char const* p = text;
    out.start = parse_hex(p);
    if (*p++ != '-')
        return false;
    out.end = parse_hex(p);
    p = skip_field(p);
    out.readable = p[0] == 'r';
    out.executable = p[0] != '\0' && p[1] != '\0' && p[2] == 'x';
    p = skip_field(p);
    out.offset = parse_hex(p);
    p = skip_field(p);
    std::uint64_t const major = parse_hex(p);
    if (*p++ != ':')
        return false;
    out.device = major << 32 | parse_hex(p);
    p = skip_field(p);
    while (*p >= '0' && *p <= '9')
        out.inode = out.inode * 10 + std::uint64_t(*p++ - '0');
    out.path = skip_field(p);
    return true;
}

// Calls `visit(mapping const&)` for each line of /proc/self/maps, read
// through a fixed buffer, until it returns false; a line too long for the
// buffer is dropped, and a map that cannot be read has no lines.
template <class Visit>
void for_each_mapping(Visit&& visit) noexcept
{
    int const fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd == -1)
        return;
    char buffer[4 * PATH_MAX];  // a few reads for a whole map: each read costs the kernel a restart
    std::size_t used = 0;
    bool dropping = false;
    bool more = true;
    while (more) {
        ssize_t const r = ::read(fd, buffer + used, sizeof buffer - 1 - used);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        used += static_cast<std::size_t>(r);
        std::size_t begin = 0;
        for (std::size_t i = 0; i < used && more; ++i) {
            if (buffer[i] != '\n')
                continue;
            buffer[i] = '\0';
            mapping m;
            if (!dropping && parse_mapping(buffer + begin, m))
                more = visit(static_cast<mapping const&>(m));
            dropping = false;
            begin = i + 1;
        }
        if (begin == 0 && used == sizeof buffer - 1) {
            dropping = true;
            used = 0;
        } else {
            std::memmove(buffer, buffer + begin, used - begin);
            used -= begin;
        }
    }
    ::close(fd);
}

// Whether `address` lies in code the process has mapped, readable as the
// unwinder reads it.
bool is_mapped_code(std::uint64_t address) noexcept
{
    bool code = false;
    for_each_mapping([&](mapping const& m) {
        if (address < m.start || address >= m.end)
            return address >= m.end;  // the lines come in address order
        code = m.readable && m.executable;
        return false;
    });
    return code;
}

// What one report is written from.
struct report_request {
    int signal_number;
    void const* fault_address;
    // The signal's details, from the crash handler; null elsewhere.
    siginfo_t const* info;
    // The interrupted thread's registers, from the crash handler; null elsewhere.
    ucontext_t* interrupted;
    // A local of the writer's outermost function: the frames whose stack
    // lies at or below it are the writer's own.
    void const* writer_frames;
    // Why std::terminate was called, when the report is written from there.
    struct exception_info const* exception = nullptr;
    // Whether the report takes the other threads in (the crash handler's).
    bool with_other_threads = false;
};

struct walk_state {
    format::frame_entry* frames;
    std::uint64_t count;  // frames walked; past max_frames the ones between the ends are lost
    void const* writer_frames;
    bool writer_frames_left_out;
    bool start_at_signal_frame;
    // An interrupted instruction address that lies in no code: the walk runs
    // as if the call there had returned, so this frame is put in by hand.
    bool instruction_replaced;
    std::uint64_t bad_instruction;
};

_Unwind_Reason_Code record_frame(_Unwind_Context* context, void* arg) noexcept
{
    walk_state& state = *static_cast<walk_state*>(arg);
    int ip_before_instruction = 0;
    std::uint64_t const ip = _Unwind_GetIPInfo(context, &ip_before_instruction);
    if (ip == 0)
        return _URC_END_OF_STACK;
    // The unwinder gives the frame's stack pointer at its call, below the
    // locals of the function the frame is in.
    if (!state.writer_frames_left_out) {
        if (reinterpret_cast<void const*>(_Unwind_GetCFA(context)) <= state.writer_frames)
            return _URC_NO_REASON;
        state.writer_frames_left_out = true;
    }
    std::uint64_t flags = ip_before_instruction ? format::interrupted_instruction : 0;
    if (ip_before_instruction && state.start_at_signal_frame) {
        // The frame the signal interrupted: what came before is the handler.
        state.start_at_signal_frame = false;
        state.count = 0;
        if (state.instruction_replaced) {
            state.frames[frame_slot(state.count++)] = {state.bad_instruction, format::interrupted_instruction};
            flags = 0;  // what the unwinder sees as interrupted is the caller's return address
        }
    }
    state.frames[frame_slot(state.count++)] = {ip, flags};
    return state.count == max_walked_frames ? _URC_END_OF_STACK : _URC_NO_REASON;
}

// What the sections of one report share.
struct report_writer {
    explicit report_writer(int fd) noexcept : sink(fd) {}

    report_sink sink;
    checked_memory memory;
    format::frame_entry frames[max_frames];
    // Of the walk that fills `frames`: its count holds what it recorded when
    // a fault ends it halfway.
    walk_state walk = {};
    bool section_given_up = false;  // then the report gets no end record
};

// The frames from the caller of write_crash_report on, or from the
// interrupted frame on. A call through a bad pointer leaves an instruction
// address in no code, whose bytes the unwinder would read and fault on: the
// walk then starts from the return address on the stack, as if that call had
// returned, and the interrupted frame is put in front by hand.
void capture(walk_state& state, format::frame_entry* frames, checked_memory& memory,
             report_request const& request) noexcept
{
    state = {frames, 0, request.writer_frames, false, request.signal_number != 0, false, 0};
    greg_t* const registers = request.interrupted != nullptr ? request.interrupted->uc_mcontext.gregs : nullptr;
    if (registers != nullptr && !is_mapped_code(std::uint64_t(registers[REG_RIP]))) {
        std::uint64_t const bad = std::uint64_t(registers[REG_RIP]);
        std::uint64_t return_address = 0;
        frames[0] = {bad, format::interrupted_instruction};
        state.count = 1;
        if (!memory.copy(return_address, std::uint64_t(registers[REG_RSP])) || !is_mapped_code(return_address))
            return;
        // The unwinder reads the registers from the signal frame, which is
        // this context: the crash handler puts them back afterwards.
        state.count = 0;
        state.instruction_replaced = true;
        state.bad_instruction = bad;
        registers[REG_RIP] = greg_t(return_address);
        registers[REG_RSP] += 8;
    }
    _Unwind_Backtrace(&record_frame, &state);
}

// A module as the report records it: one ELF file, its consecutive mappings
// from the first (file offset 0) to the last.
struct module_entry {
    format::module_payload fields;
    std::uint64_t device;
    std::uint64_t inode;
    unsigned char build_id[format::max_build_id];
    char path[PATH_MAX];
};

// Reads the load bias and the build id from the ELF image mapped at
// [start, end), the file's first page on; false when it is no 64-bit ELF or
// its headers cannot be read.
bool read_mapped_elf(checked_memory& memory, module_entry& module) noexcept
{
    std::uint64_t const start = module.fields.start, end = module.fields.end;
    memory.keep(start, end - start);
    Elf64_Ehdr header;
    if (!memory.copy(header, start) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64)
        return false;
    // Real modules have a dozen program headers; more are not looked at.
    Elf64_Phdr table[64];
    std::size_t const count = header.e_phnum < 64 ? header.e_phnum : 64;
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phoff > end - start ||
        !memory.copy(table, start + header.e_phoff, count * sizeof table[0]))
        return false;

    bool have_bias = false;
    for (std::size_t i = 0; i < count && !have_bias; ++i) {
        if (table[i].p_type == PT_LOAD) {
            // The first mapping holds file offset 0, and the first loaded
            // segment's p_vaddr and p_offset agree modulo the page size.
            module.fields.load_bias = start + table[i].p_offset - table[i].p_vaddr;
            have_bias = true;
        }
    }
    if (!have_bias)
        return false;

    module.fields.build_id_length = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Elf64_Phdr const& ph = table[i];
        std::uint64_t const note_start = module.fields.load_bias + ph.p_vaddr;
        if (ph.p_type != PT_NOTE || note_start < start || note_start > end || ph.p_memsz > end - note_start)
            continue;
        // The build id is among the first notes; a segment is read up to 1 KiB.
        unsigned char notes[1024];
        std::uint64_t const size = ph.p_memsz < sizeof notes ? ph.p_memsz : sizeof notes;
        if (!memory.copy(notes, note_start, size))
            continue;
        // Notes are padded to their segment's alignment: 4, or 8 for some.
        std::uint64_t const align = ph.p_align == 8 ? 8 : 4;
        auto const aligned = [align](std::uint64_t n) { return (n + align - 1) & ~(align - 1); };
        std::uint64_t at = 0;
        while (size - at >= sizeof(Elf64_Nhdr)) {
            Elf64_Nhdr nh;
            std::memcpy(&nh, notes + at, sizeof nh);
            std::uint64_t const desc = aligned(at + sizeof nh + nh.n_namesz);
            if (desc + nh.n_descsz > size)
                break;
            if (nh.n_type == NT_GNU_BUILD_ID && nh.n_namesz == 4 &&
                std::memcmp(notes + at + sizeof nh, "GNU", 4) == 0 && nh.n_descsz <= format::max_build_id) {
                std::memcpy(module.build_id, notes + desc, nh.n_descsz);
                module.fields.build_id_length = nh.n_descsz;
                return true;
            }
            at = aligned(desc + nh.n_descsz);
        }
    }
    return true;
}

// Folds the mappings of one file into one module and writes each finished
// one that is an ELF image. The mappings of a file are consecutive; a
// linker such as lld may map several of them from file offset 0, so a
// module is a run of mappings of one file, not what lies between offsets 0.
class module_collector {
public:
    module_collector(report_sink& sink, checked_memory& memory) noexcept : sink(sink), memory(memory) {}

    void add(mapping const& m) noexcept
    {
        std::size_t const path_length = std::strlen(m.path);
        if (pending && m.inode == current.inode && m.device == current.device &&
            path_length == current.fields.path_length && std::memcmp(m.path, current.path, path_length) == 0) {
            current.fields.end = m.end;
            return;
        }
        finish();
        // Anonymous memory, the stack, [vdso] and the like are no files;
        // a file's first mapping holds its headers.
        if (m.path[0] != '/' || m.offset != 0 || !m.readable || path_length > sizeof current.path)
            return;
        current.fields = {m.start, m.end, 0, 0, static_cast<std::uint32_t>(path_length)};
        current.device = m.device;
        current.inode = m.inode;
        std::memcpy(current.path, m.path, path_length);
        pending = true;
    }

    void finish() noexcept
    {
        // Data files are no modules, and a truncated one fails the copy.
        if (pending && read_mapped_elf(memory, current)) {
            std::size_t const length =
                sizeof current.fields + current.fields.build_id_length + current.fields.path_length;
            sink.begin_record(format::module_record, length);
            sink.put(&current.fields, sizeof current.fields);
            sink.put(current.build_id, current.fields.build_id_length);
            sink.put(current.path, current.fields.path_length);
            sink.end_record(length);
        }
        pending = false;
    }

private:
    report_sink& sink;
    checked_memory& memory;
    bool pending = false;
    module_entry current;
};

// The sections of a report, in the order they are written. Each is on the
// file before the next begins, so a fault or a failing write in one leaves
// the ones before it readable. A later section adds its records here; readers
// skip the record types they do not know.
void put_process(report_writer& writer, report_request const& request) noexcept
{
    format::process_payload process = {};
    process.pid = ::getpid();
    process.signal_number = request.signal_number;
    if (request.fault_address != nullptr) {
        process.flags = format::has_fault_address;
        process.fault_address = reinterpret_cast<std::uint64_t>(request.fault_address);
    }
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    process.seconds = now.tv_sec;
    process.nanoseconds = static_cast<std::uint32_t>(now.tv_nsec);
    writer.sink.put_record(format::process_record, &process, sizeof process);
}

char* append(char* out, char const* end, char const* text) noexcept
{
    while (*text != '\0' && out < end)
        *out++ = *text++;
    return out;
}

char* append_decimal(char* out, char const* end, std::uint64_t value) noexcept
{
    // to_chars neither allocates nor consults the locale: safe in the handler.
    char digits[20];
    char const* const digits_end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    for (char const* d = digits; d < digits_end && out < end; ++d)
        *out++ = *d;
    return out;
}

// Reads a small file of /proc whole into `buffer`; the length read, 0 when
// it cannot be read.
std::size_t read_small_file(char const* path, char* buffer, std::size_t size) noexcept
{
    int const fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd == -1)
        return 0;
    std::size_t used = 0;
    while (used < size) {
        ssize_t const r = ::read(fd, buffer + used, size - used);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        used += std::size_t(r);
    }
    ::close(fd);
    return used;
}

pid_t current_thread() noexcept
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// The thread `thread` as a thread record says it: its name, and from a
// signal handler why the signal came and the registers it interrupted
// (before the capture, which may change them).
void fill_thread(format::thread_payload& thread, pid_t thread_id, siginfo_t const* info,
                 ucontext_t const* interrupted) noexcept
{
    thread = {};
    thread.thread_id = thread_id;
    char path[64];
    char const* const path_end = path + sizeof path - 1;
    char* out = append(path, path_end, "/proc/self/task/");
    out = append_decimal(out, path_end, std::uint64_t(thread_id));
    out = append(out, path_end, "/comm");
    *out = '\0';
    std::size_t length = read_small_file(path, thread.name, sizeof thread.name - 1);
    if (length > 0 && thread.name[length - 1] == '\n')
        --length;
    thread.name[length] = '\0';
    if (info != nullptr) {
        thread.signal_code = info->si_code;
        // Sent by a process (kill, sigqueue, tgkill as abort does): who sent it.
        if (info->si_code == SI_USER || info->si_code == SI_QUEUE || info->si_code == SI_TKILL) {
            thread.flags |= format::has_sender;
            thread.sender_pid = info->si_pid;
            thread.sender_uid = info->si_uid;
        }
    }
    if (interrupted != nullptr) {
        greg_t const* const g = interrupted->uc_mcontext.gregs;
        static constexpr int from[format::register_count] = {REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSI, REG_RDI,
                                                             REG_RBP, REG_RSP, REG_R8,  REG_R9,  REG_R10, REG_R11,
                                                             REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP, REG_EFL};
        for (std::size_t i = 0; i < format::register_count; ++i)
            thread.registers[i] = std::uint64_t(g[from[i]]);
        thread.flags |= format::has_registers;
    }
}

void put_thread_record(report_sink& sink, format::thread_payload const& thread,
                       format::thread_more_payload const& more) noexcept
{
    sink.begin_record(format::thread_record, sizeof thread + sizeof more);
    sink.put(&thread, sizeof thread);
    sink.put(&more, sizeof more);
    sink.end_record(sizeof thread + sizeof more);
}

void put_thread(report_writer& writer, report_request const& request) noexcept
{
    format::thread_payload thread;
    fill_thread(thread, current_thread(), request.info, request.interrupted);
    format::thread_more_payload const more = {request.signal_number, format::written_on,
                                              reinterpret_cast<std::uint64_t>(request.fault_address)};
    put_thread_record(writer.sink, thread, more);
}

// The executable's path and the command line, cut at max_command_line bytes.
void put_program(report_writer& writer, report_request const&) noexcept
{
    char path[PATH_MAX];
    ssize_t const path_length = ::readlink("/proc/self/exe", path, sizeof path);
    char command_line[format::max_command_line + 1];
    std::size_t command_line_length = read_small_file("/proc/self/cmdline", command_line, sizeof command_line);
    format::program_payload program = {};
    program.path_length = path_length > 0 ? std::uint32_t(path_length) : 0;
    if (command_line_length > format::max_command_line) {
        command_line_length = format::max_command_line;
        program.flags = format::command_line_cut;
    }
    program.command_line_length = std::uint32_t(command_line_length);
    std::size_t const length = sizeof program + program.path_length + command_line_length;
    writer.sink.begin_record(format::program_record, length);
    writer.sink.put(&program, sizeof program);
    writer.sink.put(path, program.path_length);
    writer.sink.put(command_line, command_line_length);
    writer.sink.end_record(length);
}

// Writes nothing: a walk that faults on a smashed stack keeps the frames
// before it for the next section.
void capture_frames(report_writer& writer, report_request const& request) noexcept
{
    capture(writer.walk, writer.frames, writer.memory, request);
}

// A stack longer than the report keeps: the innermost frames, the number
// left out, then the outermost in their order from the ring.
void put_walked_frames(report_sink& sink, format::frame_entry const* frames, std::uint64_t count) noexcept
{
    if (count <= max_frames) {
        sink.put_record(format::frames_record, frames, std::size_t(count) * sizeof frames[0]);
        return;
    }
    sink.put_record(format::frames_record, frames, innermost_frames * sizeof frames[0]);
    format::frames_left_out_payload const left_out = {count - max_frames};
    sink.put_record(format::frames_left_out_record, &left_out, sizeof left_out);
    std::size_t const length = outermost_frames * sizeof frames[0];
    sink.begin_record(format::frames_record, length);
    for (std::uint64_t n = count - outermost_frames; n < count; ++n)
        sink.put(&frames[frame_slot(n)], sizeof frames[0]);
    sink.end_record(length);
}

void put_frames(report_writer& writer, report_request const&) noexcept
{
    put_walked_frames(writer.sink, writer.frames, writer.walk.count);
}

void put_modules(report_writer& writer, report_request const&) noexcept
{
    module_collector collector(writer.sink, writer.memory);
    // A report without a map still has the frames.
    for_each_mapping([&](mapping const& m) {
        collector.add(m);
        return true;
    });
    collector.finish();
}

// Why std::terminate was called, gathered by the terminate handler before
// it writes the report.
struct exception_info {
    format::exception_payload fields;
    char type[format::max_exception_type];  // mangled, as type_info names it
    char what[format::max_exception_what];
    // Where it was thrown, from the capture at throw when that is linked.
    format::frame_entry thrown_at[max_frames];
    std::size_t thrown_at_count;
};

void put_exception(report_writer& writer, report_request const& request) noexcept
{
    exception_info const* const exception = request.exception;
    if (exception == nullptr)
        return;
    std::size_t const length = sizeof exception->fields + exception->fields.type_length + exception->fields.what_length;
    writer.sink.begin_record(format::exception_record, length);
    writer.sink.put(&exception->fields, sizeof exception->fields);
    writer.sink.put(exception->type, exception->fields.type_length);
    writer.sink.put(exception->what, exception->fields.what_length);
    writer.sink.end_record(length);
    if (exception->thrown_at_count > 0)
        writer.sink.put_record(format::exception_frames_record, exception->thrown_at,
                               exception->thrown_at_count * sizeof exception->thrown_at[0]);
}

// Where a fault inside a guarded part of the writer jumps to, for the
// thread that runs it: the crash handler jumps there, giving that part up.
struct section_guard {
    sigjmp_buf escape;
    std::atomic<pid_t> thread{0};
};
static_assert(std::atomic<pid_t>::is_always_lock_free, "the handler may use only lock-free atomics");
section_guard g_section_guard;  // the thread that writes the report

// The signals of faults the kernel raises, which come back when the
// faulting instruction runs again.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

// Unblocks `signals` in this thread, leaving the mask before in `previous`.
void unblock_signals(int const* signals, std::size_t count, sigset_t* previous = nullptr) noexcept
{
    sigset_t set;
    sigemptyset(&set);
    for (std::size_t i = 0; i < count; ++i)
        sigaddset(&set, signals[i]);
    ::pthread_sigmask(SIG_UNBLOCK, &set, previous);
}

// Runs `part` with a fault inside it ending the part only, in which case it
// returns false.
template <class Part>
bool run_guarded(section_guard& guard, Part&& part) noexcept
{
    // The crash handler blocks the crash signals; the faults a part can
    // raise must reach it again.
    sigset_t previous;
    unblock_signals(fault_signals, sizeof fault_signals / sizeof fault_signals[0], &previous);
    bool volatile finished = false;
    if (sigsetjmp(guard.escape, 1) == 0) {
        guard.thread.store(current_thread());
        part();
        finished = true;
    }
    guard.thread.store(0);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return finished;
}

// The other threads of a crash report: those that crash while it is written
// and, opted in, every other thread, asked for its stack with
// stack_request_signal. Each captures its own stack into a slot of this
// table; only the thread that writes the report writes the slots out, so
// the file never has two writers, and a slot given up is never read again.
constexpr std::size_t max_other_threads = 63;
// How long the writer waits for the other threads in all, and how long
// after the last one that crashed, for one that crashes at the same time.
constexpr long answer_wait_ns = 1000L * 1000 * 1000;
constexpr long settle_ns = 50L * 1000 * 1000;

enum slot_state : int {
    slot_free,
    slot_reserved,   // being filled in by whoever took it
    slot_asked,      // the thread was sent the signal
    slot_capturing,  // the thread is capturing its stack
    slot_ready,
    slot_given_up,  // not ready in time: the thread is named, nothing more
};

struct thread_slot {
    std::atomic<int> state{slot_free};
    std::atomic<pid_t> thread{0};
    format::thread_payload payload;
    format::thread_more_payload more;
    bool walk_faulted;
    walk_state walk;
    format::frame_entry frames[max_frames];
    section_guard guard;
};
thread_slot g_thread_slots[max_other_threads];
// Whether crashing threads still join the report (from the start: one may
// come before the writer has begun), and when the last did.
std::atomic<bool> g_taking_threads{true};
std::atomic<long> g_last_arrival_ns{0};
std::atomic<std::uint64_t> g_threads_left_out{0};
std::atomic<bool> g_every_thread{false};
static_assert(std::atomic<long>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "the handler may use only lock-free atomics");

int stack_request_signal() noexcept
{
    return SIGRTMAX - 2;
}

long monotonic_ns() noexcept
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000L * 1000 * 1000 + now.tv_nsec;
}

// The slot the report asked `thread` to fill, now taken for capturing.
thread_slot* asked_slot_of(pid_t thread) noexcept
{
    for (thread_slot& slot : g_thread_slots) {
        int asked = slot_asked;
        if (slot.thread.load() == thread && slot.state.load() == slot_asked &&
            slot.state.compare_exchange_strong(asked, slot_capturing))
            return &slot;
    }
    return nullptr;
}

// A free slot, reserved for `thread`; null when the table is full.
thread_slot* reserve_slot(pid_t thread) noexcept
{
    for (thread_slot& slot : g_thread_slots) {
        int free = slot_free;
        if (slot.state.compare_exchange_strong(free, slot_reserved)) {
            slot.thread.store(thread);
            return &slot;
        }
    }
    g_threads_left_out.fetch_add(1);
    return nullptr;
}

// The calling thread's section, into the slot it has taken: its record,
// then its stack from the interrupted frame, a fault in the walk ending it.
void capture_into_slot(thread_slot& slot, report_request const& request, format::thread_role role) noexcept
{
    pid_t const thread = current_thread();
    fill_thread(slot.payload, thread, role == format::answered ? nullptr : request.info, request.interrupted);
    slot.more = {role == format::answered ? 0 : request.signal_number, role,
                 reinterpret_cast<std::uint64_t>(request.fault_address)};
    checked_memory memory;
    slot.walk = {};
    slot.walk_faulted = !run_guarded(slot.guard, [&] { capture(slot.walk, slot.frames, memory, request); });
    int capturing = slot_capturing;
    slot.state.compare_exchange_strong(capturing, slot_ready);  // fails when the writer gave up on it
}

// A crashing thread while another writes the report: its section joins the
// report while that still takes threads; then it waits for the process to end.
[[noreturn]] void join_report(int signal_number, siginfo_t const* info, ucontext_t* interrupted) noexcept
{
    pid_t const thread = current_thread();
    thread_slot* slot = nullptr;
    if (g_taking_threads.load()) {
        slot = asked_slot_of(thread);
        if (slot == nullptr && (slot = reserve_slot(thread)) != nullptr)
            slot->state.store(slot_capturing);
        g_last_arrival_ns.store(monotonic_ns());
    }
    if (slot != nullptr) {
        // Only a fault the kernel raised has an address.
        void const* const fault_address =
            info != nullptr && info->si_code > 0 && signal_number != SIGABRT ? info->si_addr : nullptr;
        greg_t ip = 0, sp = 0;
        if (interrupted != nullptr) {
            ip = interrupted->uc_mcontext.gregs[REG_RIP];
            sp = interrupted->uc_mcontext.gregs[REG_RSP];
        }
        report_request const request = {signal_number, fault_address, info, interrupted, &request};
        capture_into_slot(*slot, request, format::faulted);
        if (interrupted != nullptr) {
            interrupted->uc_mcontext.gregs[REG_RIP] = ip;
            interrupted->uc_mcontext.gregs[REG_RSP] = sp;
        }
    }
    for (;;)
        ::pause();  // the thread that writes the report ends the process
}

// The handler of stack_request_signal: a thread asked for its stack gives it
// and goes on.
void answer_stack_request(int signal_number, siginfo_t* info, void* context)
{
    int const saved_errno = errno;
    if (thread_slot* const slot = asked_slot_of(current_thread())) {
        ucontext_t* const interrupted = static_cast<ucontext_t*>(context);
        greg_t const ip = interrupted->uc_mcontext.gregs[REG_RIP], sp = interrupted->uc_mcontext.gregs[REG_RSP];
        report_request const request = {signal_number, nullptr, info, interrupted, &request};
        capture_into_slot(*slot, request, format::answered);
        interrupted->uc_mcontext.gregs[REG_RIP] = ip;
        interrupted->uc_mcontext.gregs[REG_RSP] = sp;
    }
    errno = saved_errno;
}

// Calls `visit(pid_t)` for every thread of the process; the number of threads.
template <class Visit>
std::size_t for_each_thread(Visit&& visit) noexcept
{
    int const fd = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd == -1)
        return 0;
    std::size_t count = 0;
    alignas(8) char buffer[4096];
    for (;;) {
        long const n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (long at = 0; at < n;) {
            auto const* const entry = reinterpret_cast<struct dirent64 const*>(buffer + at);
            at += entry->d_reclen;
            pid_t thread = 0;
            char const* name = entry->d_name;
            if (*name < '0' || *name > '9')
                continue;
            for (; *name >= '0' && *name <= '9'; ++name)
                thread = thread * 10 + (*name - '0');
            ++count;
            visit(thread);
        }
    }
    ::close(fd);
    return count;
}

bool has_slot(pid_t thread) noexcept
{
    for (thread_slot const& slot : g_thread_slots)
        if (slot.state.load() != slot_free && slot.thread.load() == thread)
            return true;
    return false;
}

// Sends every other thread without a slot the request for its stack.
std::size_t ask_other_threads() noexcept
{
    pid_t const self = current_thread(), process = ::getpid();
    return for_each_thread([&](pid_t thread) {
        if (thread == self || has_slot(thread))
            return;
        thread_slot* const slot = reserve_slot(thread);
        if (slot == nullptr)
            return;
        slot->state.store(slot_asked);
        if (::syscall(SYS_tgkill, process, thread, stack_request_signal()) != 0) {
            int asked = slot_asked;  // gone meanwhile
            if (slot->state.compare_exchange_strong(asked, slot_free))
                slot->thread.store(0);
        }
    });
}

// Waits until every asked thread has answered and, while threads that
// could still crash exist, none has crashed for settle_ns; at most
// answer_wait_ns.
void wait_for_other_threads(bool others_exist) noexcept
{
    long const start = monotonic_ns();
    timespec const pause = {0, 1000 * 1000};
    for (;;) {
        long const now = monotonic_ns();
        if (now - start >= answer_wait_ns)
            return;
        bool pending = false;
        for (thread_slot const& slot : g_thread_slots) {
            int const state = slot.state.load();
            pending = pending || state == slot_asked || state == slot_capturing || state == slot_reserved;
        }
        long const last = g_last_arrival_ns.load() > start ? g_last_arrival_ns.load() : start;
        if (!pending && (!others_exist || now - last >= settle_ns))
            return;
        ::nanosleep(&pause, nullptr);
    }
}

// The other threads' sections, after the writer's own: a slot not ready by
// now is given up, its thread named as one that did not answer.
void put_other_threads(report_writer& writer, report_request const& request) noexcept
{
    if (!request.with_other_threads)
        return;
    std::size_t const threads = g_every_thread.load() ? ask_other_threads() : for_each_thread([](pid_t) {});
    std::size_t with_slot = 0;
    for (thread_slot const& slot : g_thread_slots)
        with_slot += slot.state.load() != slot_free;
    wait_for_other_threads(threads > with_slot + 1);
    g_taking_threads.store(false);
    std::uint64_t unnamed = 0;
    for (thread_slot& slot : g_thread_slots) {
        int state = slot.state.load();
        if (state == slot_free)
            continue;
        if (state != slot_ready && slot.state.compare_exchange_strong(state, slot_given_up))
            state = slot_given_up;
        if (slot.thread.load() == 0) {
            ++unnamed;  // taken a moment ago by a thread not yet named in it: counted
            continue;
        }
        if (state == slot_ready) {
            put_thread_record(writer.sink, slot.payload, slot.more);
            put_walked_frames(writer.sink, slot.frames, slot.walk.count);
            writer.section_given_up = writer.section_given_up || slot.walk_faulted;
        } else {
            format::thread_payload thread;
            fill_thread(thread, slot.thread.load(), nullptr, nullptr);
            // A thread that crashed keeps its signal; what it was is unknown.
            bool const crashed = slot.more.role == format::faulted;
            format::thread_more_payload const more = {crashed ? slot.more.signal_number : 0, format::no_answer, 0};
            put_thread_record(writer.sink, thread, more);
        }
    }
    if (std::uint64_t const left_out = g_threads_left_out.load() + unnamed) {
        format::threads_left_out_payload const payload = {left_out};
        writer.sink.put_record(format::threads_left_out_record, &payload, sizeof payload);
    }
}

using section_writer = void (*)(report_writer&, report_request const&) noexcept;
constexpr section_writer report_sections[] = {put_process, put_thread,    put_program, capture_frames,
                                              put_frames,  put_exception, put_modules, put_other_threads};

// Runs one section; with `guarded`, a fault inside it ends the section only.
void run_section(section_writer section, report_writer& writer, report_request const& request, bool guarded) noexcept
{
    if (!guarded) {
        section(writer, request);
        return;
    }
    if (!run_guarded(g_section_guard, [&] { section(writer, request); })) {
        writer.sink.discard();
        writer.section_given_up = true;
    }
}

bool write_report(int fd, report_request const& request, bool guarded) noexcept
{
    int const saved_errno = errno;
    report_writer writer(fd);
    format::file_header const header = {{format::magic[0], format::magic[1], format::magic[2], format::magic[3],
                                         format::magic[4], format::magic[5], format::magic[6], format::magic[7]},
                                        format::version,
                                        0};
    writer.sink.put(&header, sizeof header);
    for (section_writer section : report_sections) {
        run_section(section, writer, request, guarded);
        if (!writer.sink.flush())
            return false;
    }
    if (writer.section_given_up) {
        errno = EFAULT;  // the report reads as incomplete
        return false;
    }
    writer.sink.put_record(format::end_record, nullptr, 0);
    if (!writer.sink.flush())
        return false;
    errno = saved_errno;
    return true;
}

bool write_report_to_path(char const* path, report_request const& request) noexcept
{
    int const fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd == -1)
        return false;
    bool const written = write_report(fd, request, false);
    int const saved_errno = errno;
    bool const closed = ::close(fd) == 0;
    if (written)
        return closed;  // a failing close can mean lost data on some file systems
    errno = saved_errno;
    return false;
}

}  // namespace

// Both forms hold the request in their own frame, which tells the capture
// where the writer's frames end.
bool write_crash_report(int fd, int signal_number, void const* fault_address) noexcept
{
    report_request const request = {signal_number, fault_address, nullptr, nullptr, &request};
    return write_report(fd, request, false);
}

bool write_crash_report(char const* path, int signal_number, void const* fault_address) noexcept
{
    report_request const request = {signal_number, fault_address, nullptr, nullptr, &request};
    return write_report_to_path(path, request);
}

namespace {

constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t crash_signal_count = sizeof crash_signals / sizeof crash_signals[0];

// Prepared at installation, read by the handler.
struct crash_target {
    int directory_fd = -1;                // opened at installation: a later chdir or rename moves nothing
    std::uint64_t device = 0, inode = 0;  // of that directory
    // Its absolute path, for when the program closed the descriptor (as a
    // daemon closes all of them) or its number now names another file.
    char directory[PATH_MAX];
    char file_name[NAME_MAX + 1];  // the report file; empty for generated names
    char program[NAME_MAX + 1];    // the executable's file name
};
crash_target g_crash_target;
struct sigaction g_previous_actions[crash_signal_count];
bool g_handler_installed = false;

// 0 nobody reports, 1 a thread is writing the report, 2 it is written. Other
// threads that crash meanwhile add their sections and wait for the end.
std::atomic<int> g_report_state{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may use only lock-free atomics");
// The thread that writes the report and the signal it reports.
std::atomic<pid_t> g_reporting_thread{0};
volatile sig_atomic_t g_reported_signal = 0;

// The faults passed on to an earlier handler, by thread: the same registers
// again mean that the handler returned without resolving the fault. A slot
// that two threads share may forget one of them; that fault is passed on once
// more.
struct passed_fault {
    std::atomic<pid_t> thread{0};
    int signal_number = 0;
    greg_t registers[NGREG];
};
passed_fault g_passed_faults[64];

// How long the report and a chained handler may take before the process ends.
constexpr unsigned watchdog_seconds = 10;

// Creates the report file in the installation's directory, never through a
// symlink planted at its name.
int create_report_file(char const* name) noexcept
{
    int constexpr flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
    crash_target const& target = g_crash_target;
    struct stat st;
    if (::fstat(target.directory_fd, &st) == 0 && std::uint64_t(st.st_dev) == target.device &&
        std::uint64_t(st.st_ino) == target.inode)
        return ::openat(target.directory_fd, name, flags, 0600);
    if (target.directory[0] == '\0') {
        errno = EBADF;
        return -1;
    }
    char path[PATH_MAX];
    char const* const end = path + sizeof path - 1;
    char* out = append(path, end, target.directory);
    out = append(out, end, "/");
    out = append(out, end, name);
    *out = '\0';
    return ::open(path, flags, 0600);
}

// The name of the report file in the installation's directory, into `name`.
char const* report_file_name(char (&name)[NAME_MAX + 1]) noexcept
{
    if (g_crash_target.file_name[0] != '\0') {
        std::memcpy(name, g_crash_target.file_name, sizeof name);
        return name;
    }
    // <program>.<pid>.<seconds>.crash, the program's name cut to fit.
    char suffix[64];
    char const* const suffix_end = suffix + sizeof suffix - 1;
    char* out = append(suffix, suffix_end, ".");
    out = append_decimal(out, suffix_end, std::uint64_t(::getpid()));
    out = append(out, suffix_end, ".");
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    out = append_decimal(out, suffix_end, std::uint64_t(now.tv_sec));
    out = append(out, suffix_end, ".crash");
    *out = '\0';
    out = append(name, name + (NAME_MAX - (out - suffix)), g_crash_target.program);
    out = append(out, name + NAME_MAX, suffix);
    *out = '\0';
    return name;
}

void write_report_for_signal(int signal_number, siginfo_t const* info, ucontext_t* context) noexcept
{
    // Only a fault the kernel raised has an address; a sent signal's siginfo
    // holds the sender there instead.
    void const* const fault_address = info->si_code > 0 && signal_number != SIGABRT ? info->si_addr : nullptr;
    char name[NAME_MAX + 1];
    int const fd = create_report_file(report_file_name(name));
    if (fd == -1)
        return;
    // The capture may point the context at a caller to unwind from there.
    greg_t const ip = context->uc_mcontext.gregs[REG_RIP], sp = context->uc_mcontext.gregs[REG_RSP];
    report_request const request = {signal_number, fault_address, info, context, &request, nullptr, true};
    write_report(fd, request, true);
    context->uc_mcontext.gregs[REG_RIP] = ip;
    context->uc_mcontext.gregs[REG_RSP] = sp;
    ::close(fd);
}

void restore_default_action(int signal_number) noexcept
{
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(signal_number, &default_action, nullptr);
}

// Ends the process with `signal_number`, whatever this thread has blocked.
[[noreturn]] void end_process_with(int signal_number) noexcept
{
    restore_default_action(signal_number);
    unblock_signals(&signal_number, 1);
    ::raise(signal_number);
    ::_exit(128 + signal_number);  // not reached: the default action of every crash signal ends the process
}

void watchdog_expired(int) noexcept
{
    end_process_with(g_reported_signal);
}

// From now on the report and what follows it have watchdog_seconds.
void arm_watchdog(int signal_number) noexcept
{
    g_reported_signal = signal_number;
    struct sigaction action = {};
    action.sa_handler = watchdog_expired;
    action.sa_flags = SA_ONSTACK;
    sigfillset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    int const alarm_signal = SIGALRM;
    unblock_signals(&alarm_signal, 1);
    ::alarm(watchdog_seconds);
}

bool is_handler(struct sigaction const& action) noexcept
{
    if (action.sa_flags & SA_SIGINFO)
        return action.sa_sigaction != nullptr;
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

void call_handler(struct sigaction const& action, int signal_number, siginfo_t* info, void* context)
{
    if (action.sa_flags & SA_SIGINFO)
        action.sa_sigaction(signal_number, info, context);
    else
        action.sa_handler(signal_number);
}

// Whether this thread passed this very fault on before, and the handler
// returned without resolving it; if not, remembers it.
bool passed_on_before(pid_t thread, int signal_number, ucontext_t const& context) noexcept
{
    passed_fault& slot = g_passed_faults[std::size_t(thread) % (sizeof g_passed_faults / sizeof g_passed_faults[0])];
    greg_t const* const registers = context.uc_mcontext.gregs;
    if (slot.thread.load() == thread && slot.signal_number == signal_number &&
        std::memcmp(slot.registers, registers, sizeof slot.registers) == 0)
        return true;
    slot.thread.store(thread);
    slot.signal_number = signal_number;
    std::memcpy(slot.registers, registers, sizeof slot.registers);
    return false;
}

// The guard of a part of the writer that `thread` runs, or null.
section_guard* guard_of(pid_t thread) noexcept
{
    if (g_section_guard.thread.load() == thread)
        return &g_section_guard;
    for (thread_slot& slot : g_thread_slots)
        if (slot.guard.thread.load() == thread)
            return &slot.guard;
    return nullptr;
}

// Set when the report was written by the terminate handler, whose abort
// comes next.
std::atomic<bool> g_reported_at_terminate{false};

// Takes the report for this thread, or false when another thread has it.
bool take_report(int signal_number) noexcept
{
    int expected = 0;
    if (!g_report_state.compare_exchange_strong(expected, 1))
        return false;
    arm_watchdog(signal_number);
    g_reporting_thread.store(current_thread());
    return true;
}

void crash_handler(int signal_number, siginfo_t* info, void* context)
{
    int const saved_errno = errno;
    pid_t const thread = current_thread();
    if (section_guard* const guard = guard_of(thread))
        siglongjmp(guard->escape, 1);  // a fault inside the writer: that part is given up

    std::size_t slot = 0;
    while (crash_signals[slot] != signal_number)
        ++slot;
    struct sigaction const& previous = g_previous_actions[slot];
    bool const raised_by_kernel = info->si_code > 0;
    if (g_reporting_thread.load() == thread) {
        // The abort that follows the report of std::terminate: reported
        // already, so on to the handler before ours.
        if (signal_number == SIGABRT && !raised_by_kernel && g_reported_at_terminate.load() && is_handler(previous)) {
            unblock_signals(fault_signals, sizeof fault_signals / sizeof fault_signals[0]);
            call_handler(previous, signal_number, info, context);
        }
        end_process_with(g_reported_signal);  // or a fault in a handler chained after the report
    }

    ucontext_t* const interrupted = static_cast<ucontext_t*>(context);
    // A fault the kernel raised comes back when the instruction runs again:
    // an earlier handler may resolve it (a guard page, a collector's
    // barrier), and then there is nothing to report.
    if (raised_by_kernel && is_handler(previous) && !passed_on_before(thread, signal_number, *interrupted)) {
        call_handler(previous, signal_number, info, context);
        // Still ours: it resolved the fault, or it comes back unresolved. The
        // default action put back: it gave up, so the report comes first.
        // Another handler in our place has the fault to itself.
        struct sigaction now = {};
        bool const gave_up =
            ::sigaction(signal_number, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_DFL;
        if (!gave_up) {
            errno = saved_errno;
            return;
        }
    }

    if (!take_report(signal_number))
        join_report(signal_number, info, interrupted);  // another thread writes the report and ends the process
    write_report_for_signal(signal_number, info, interrupted);
    g_report_state.store(2);

    if (!raised_by_kernel && is_handler(previous)) {
        // A sent signal (abort, kill) is no fault to resolve: the earlier
        // handler comes after the report. A fault inside it comes back here
        // and ends the process with this signal.
        unblock_signals(fault_signals, sizeof fault_signals / sizeof fault_signals[0]);
        call_handler(previous, signal_number, info, context);
    }

    restore_default_action(signal_number);
    errno = saved_errno;
    // A fault the kernel raised comes back when the instruction runs again,
    // so the core shows the real fault; a sent signal must be sent again. It
    // stays blocked until this handler returns.
    if (!raised_by_kernel)
        ::raise(signal_number);
}

std::terminate_handler g_previous_terminate = nullptr;
exception_info g_exception;

// The current exception's type, what() when it is a std::exception, and
// where it was thrown when the capture at throw is linked. Outside a
// signal handler: it may call what() and rethrow.
void gather_exception(exception_info& out) noexcept
{
    out.fields = {};
    out.thrown_at_count = 0;
    std::type_info const* const type = abi::__cxa_current_exception_type();
    if (type == nullptr)
        return;
    out.fields.flags = format::has_exception;
    char const* name = type->name();
    name += *name == '*';  // the mark of a type with internal linkage
    std::size_t const type_length = ::strnlen(name, sizeof out.type);
    std::memcpy(out.type, name, type_length);
    out.fields.type_length = std::uint32_t(type_length);
    try {
        throw;
    } catch (std::exception const& e) {
        out.fields.flags |= format::is_std_exception;
        char const* const what = e.what();
        std::size_t const what_length = what != nullptr ? ::strnlen(what, sizeof out.what + 1) : 0;
        if (what_length > sizeof out.what)
            out.fields.flags |= format::what_cut;
        out.fields.what_length = std::uint32_t(what_length < sizeof out.what ? what_length : sizeof out.what);
        std::memcpy(out.what, what, out.fields.what_length);
    } catch (...) {
    }
    if (&impl::current_exception_stacktrace == nullptr)
        return;
    void const* const* thrown_at = static_cast<void const* const*>(impl::current_exception_stacktrace());
    for (; thrown_at != nullptr && *thrown_at != nullptr && out.thrown_at_count < max_frames; ++thrown_at)
        out.thrown_at[out.thrown_at_count++] = {reinterpret_cast<std::uint64_t>(*thrown_at), 0};
}

// A report of why std::terminate was called, then the handler before ours;
// the abort after it is reported no more.
[[noreturn]] void report_terminate() noexcept
{
    gather_exception(g_exception);
    if (!take_report(SIGABRT))
        join_report(0, nullptr, nullptr);
    g_reported_at_terminate.store(true);
    char name[NAME_MAX + 1];
    int const fd = create_report_file(report_file_name(name));
    if (fd != -1) {
        report_request const request = {0, nullptr, nullptr, nullptr, &request, &g_exception, true};
        write_report(fd, request, true);
        ::close(fd);
    }
    g_report_state.store(2);
    if (g_previous_terminate != nullptr)
        g_previous_terminate();
    std::abort();
}

// The alternate stack this library gave a thread, taken back when the
// thread ends: switched off first, so no signal lands on freed memory.
struct owned_alternate_stack {
    void* memory = nullptr;
    std::size_t size = 0;

    ~owned_alternate_stack()
    {
        if (memory == nullptr)
            return;
        stack_t current = {};
        if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory && !(current.ss_flags & SS_DISABLE)) {
            stack_t const off = {nullptr, SS_DISABLE, 0};
            if (::sigaltstack(&off, nullptr) != 0)
                return;  // still in use: leaking it is safe, freeing it is not
        }
        ::munmap(memory, size);
    }
};
thread_local owned_alternate_stack t_alternate_stack;

// An alternate signal stack for the calling thread, unless it has one: a
// stack overflow leaves no room on the thread's own stack for the handler.
bool ensure_alternate_stack() noexcept
{
    stack_t current = {};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return true;
    // The report's buffers take about 45 KiB, the unwinder a few more.
    std::size_t size = 128 * 1024;
#ifdef _SC_SIGSTKSZ
    long const minimum = ::sysconf(_SC_SIGSTKSZ);
    if (minimum > 0 && std::size_t(minimum) > size)
        size = std::size_t(minimum);
#endif
    void* const memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED)
        return false;
    stack_t const alternate = {memory, 0, size};
    if (::sigaltstack(&alternate, nullptr) == 0) {
        // The main thread keeps its stack to the end: static destructors run
        // after its thread-local objects, and can overflow too.
        if (current_thread() != ::getpid()) {
            t_alternate_stack.memory = memory;
            t_alternate_stack.size = size;
        }
        return true;
    }
    int const saved_errno = errno;
    ::munmap(memory, size);
    errno = saved_errno;
    return false;
}

}  // namespace

bool prepare_crash_thread() noexcept
{
    return ensure_alternate_stack();
}

bool install_crash_handler(char const* path_or_directory) noexcept
{
    std::size_t const length = std::strlen(path_or_directory);
    if (length == 0 || length >= PATH_MAX) {
        errno = length == 0 ? ENOENT : ENAMETOOLONG;
        return false;
    }
    // The directory to create reports in, and the report's name for a file.
    char directory[PATH_MAX];
    char const* file_name = "";
    struct stat st;
    std::memcpy(directory, path_or_directory, length + 1);
    if (::stat(path_or_directory, &st) != 0 || !S_ISDIR(st.st_mode)) {
        char* const slash = std::strrchr(directory, '/');
        file_name = slash != nullptr ? path_or_directory + (slash - directory) + 1 : path_or_directory;
        if (slash == nullptr)
            std::memcpy(directory, ".", 2);
        else if (slash == directory)
            directory[1] = '\0';
        else
            *slash = '\0';
        if (file_name[0] == '\0' || std::strlen(file_name) > NAME_MAX) {
            errno = file_name[0] == '\0' ? EISDIR : ENAMETOOLONG;
            return false;
        }
    }
    int const directory_fd = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory_fd == -1 || ::fstat(directory_fd, &st) != 0) {
        int const saved_errno = errno;
        if (directory_fd != -1)
            ::close(directory_fd);
        errno = saved_errno;
        return false;
    }
    if (!ensure_alternate_stack()) {
        int const saved_errno = errno;
        ::close(directory_fd);
        errno = saved_errno;
        return false;
    }

    crash_target& target = g_crash_target;
    int const previous_fd = target.directory_fd;
    target.directory_fd = directory_fd;
    target.device = std::uint64_t(st.st_dev);
    target.inode = std::uint64_t(st.st_ino);
    if (::realpath(directory, target.directory) == nullptr)
        target.directory[0] = '\0';
    std::memcpy(target.file_name, file_name, std::strlen(file_name) + 1);
    if (previous_fd != -1)
        ::close(previous_fd);

    char executable[PATH_MAX];
    ssize_t const n = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    char const* program = "program";
    if (n > 0) {
        executable[n] = '\0';
        char const* const slash = std::strrchr(executable, '/');
        program = slash != nullptr ? slash + 1 : executable;
    }
    std::size_t const program_length = std::strlen(program);
    std::size_t const kept = program_length < NAME_MAX ? program_length : NAME_MAX;
    std::memcpy(target.program, program, kept);
    target.program[kept] = '\0';

    if (g_handler_installed)
        return true;  // a new target; the handlers and what they chain to stay

    struct sigaction action = {};
    action.sa_sigaction = crash_handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // Blocked while the handler runs: the writer lets faults through only
    // where it can give a section up.
    sigemptyset(&action.sa_mask);
    for (int signal_number : crash_signals)
        sigaddset(&action.sa_mask, signal_number);
    sigaddset(&action.sa_mask, stack_request_signal());  // a crashing thread answers no request
    for (std::size_t i = 0; i < crash_signal_count; ++i) {
        if (::sigaction(crash_signals[i], &action, &g_previous_actions[i]) != 0) {
            int const saved_errno = errno;
            for (std::size_t j = 0; j < i; ++j)
                ::sigaction(crash_signals[j], &g_previous_actions[j], nullptr);
            errno = saved_errno;
            return false;
        }
    }
    g_previous_terminate = std::set_terminate(report_terminate);
    g_handler_installed = true;
    return true;
}

bool report_every_thread(bool enabled) noexcept
{
    if (enabled) {
        struct sigaction now = {};
        if (::sigaction(stack_request_signal(), nullptr, &now) != 0)
            return false;
        bool const ours = (now.sa_flags & SA_SIGINFO) && now.sa_sigaction == answer_stack_request;
        if (!ours) {
            if (is_handler(now) || now.sa_handler == SIG_IGN) {
                errno = EBUSY;  // the program's own use of that signal
                return false;
            }
            struct sigaction action = {};
            action.sa_sigaction = answer_stack_request;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
            sigemptyset(&action.sa_mask);
            if (::sigaction(stack_request_signal(), &action, nullptr) != 0)
                return false;
        }
    }
    // The handler stays: a request still on its way finds no slot and returns.
    g_every_thread.store(enabled);
    return true;
}

}  // namespace stacktrace
}  // namespace kelvo
