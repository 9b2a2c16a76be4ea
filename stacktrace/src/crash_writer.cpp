// Writing a crash report and the crash handler that does it. Everything here
// runs inside signal handlers: no allocation, no lock, no stdio; only system
// calls, the unwinder and memory the process has mapped readable.
#include "crash_format.hpp"

#include <kelvo/stacktrace/crash_report.hpp>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

#include <elf.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unwind.h>

namespace kelvo {
namespace stacktrace {
namespace {

namespace format = detail::crash_format;

// Deeper stacks are cut: the innermost frames are the ones that explain a crash.
constexpr std::size_t max_frames = 256;

// Buffered output to a descriptor. The first failing write sticks, with its errno.
class report_sink {
public:
    explicit report_sink(int fd) noexcept : fd(fd) {}

    void put(const void* data, std::size_t length) noexcept
    {
        const char* bytes = static_cast<const char*>(data);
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

    void put_padding(std::size_t length) noexcept
    {
        static constexpr char zeros[8] = {};
        put(zeros, format::padded(length) - length);
    }

    void put_record(std::uint32_t type, const void* payload, std::size_t length) noexcept
    {
        format::record_header const header = {type, static_cast<std::uint32_t>(length)};
        put(&header, sizeof header);
        put(payload, length);
        put_padding(length);
    }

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
    char buffer[4096];
};

struct walk_state {
    format::frame_entry* frames;
    std::size_t count;
    std::size_t to_skip;
    bool start_at_signal_frame;
};

_Unwind_Reason_Code record_frame(_Unwind_Context* context, void* arg) noexcept
{
    walk_state& state = *static_cast<walk_state*>(arg);
    int ip_before_instruction = 0;
    std::uint64_t const ip = _Unwind_GetIPInfo(context, &ip_before_instruction);
    if (ip == 0)
        return _URC_END_OF_STACK;
    if (ip_before_instruction && state.start_at_signal_frame) {
        // The frame the signal interrupted: what came before is the handler.
        state.start_at_signal_frame = false;
        state.count = 0;
        state.to_skip = 0;
    }
    if (state.to_skip > 0) {
        --state.to_skip;
        return _URC_NO_REASON;
    }
    state.frames[state.count++] = {ip, ip_before_instruction ? format::interrupted_instruction : 0};
    return state.count == max_frames ? _URC_END_OF_STACK : _URC_NO_REASON;
}

// A module as the report records it: one ELF file, from its first mapping
// (file offset 0) to its last.
struct module_entry {
    format::module_payload fields;
    unsigned char build_id[format::max_build_id];
    char path[PATH_MAX];
};

// Reads the load bias and the build id from the ELF image mapped readable at
// [start, end), the file's first page on; false when it is no 64-bit ELF.
bool read_mapped_elf(std::uint64_t start, std::uint64_t end, module_entry& module) noexcept
{
    std::uint64_t const size = end - start;
    const unsigned char* const image = reinterpret_cast<const unsigned char*>(start);
    if (size < sizeof(Elf64_Ehdr) || std::memcmp(image, ELFMAG, SELFMAG) != 0 || image[EI_CLASS] != ELFCLASS64)
        return false;
    Elf64_Ehdr header;
    std::memcpy(&header, image, sizeof header);
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phoff > size ||
        (size - header.e_phoff) / sizeof(Elf64_Phdr) < header.e_phnum)
        return false;
    const unsigned char* const table = image + header.e_phoff;
    auto const program_header = [table](std::size_t i) {
        Elf64_Phdr ph;
        std::memcpy(&ph, table + i * sizeof ph, sizeof ph);
        return ph;
    };

    bool have_bias = false;
    for (std::size_t i = 0; i < header.e_phnum && !have_bias; ++i) {
        Elf64_Phdr const ph = program_header(i);
        if (ph.p_type == PT_LOAD) {
            // This mapping holds file offset 0, and the first loaded segment's
            // p_vaddr and p_offset agree modulo the page size.
            module.fields.load_bias = start + ph.p_offset - ph.p_vaddr;
            have_bias = true;
        }
    }
    if (!have_bias)
        return false;

    module.fields.build_id_length = 0;
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr const ph = program_header(i);
        std::uint64_t const note_start = module.fields.load_bias + ph.p_vaddr;
        // Only notes inside this readable mapping are looked at.
        if (ph.p_type != PT_NOTE || note_start < start || note_start > end || ph.p_memsz > end - note_start)
            continue;
        // Notes are padded to their segment's alignment: 4, or 8 for some.
        std::uint64_t const align = ph.p_align == 8 ? 8 : 4;
        auto const aligned = [align](std::uint64_t n) { return (n + align - 1) & ~(align - 1); };
        const unsigned char* const notes = reinterpret_cast<const unsigned char*>(note_start);
        std::uint64_t at = 0;
        while (ph.p_memsz - at >= sizeof(Elf64_Nhdr)) {
            Elf64_Nhdr nh;
            std::memcpy(&nh, notes + at, sizeof nh);
            std::uint64_t const desc = aligned(at + sizeof nh + nh.n_namesz);
            std::uint64_t const next = aligned(desc + nh.n_descsz);
            if (desc + nh.n_descsz > ph.p_memsz)
                break;
            if (nh.n_type == NT_GNU_BUILD_ID && nh.n_namesz == 4 &&
                std::memcmp(notes + at + sizeof nh, "GNU", 4) == 0 && nh.n_descsz <= format::max_build_id) {
                std::memcpy(module.build_id, notes + desc, nh.n_descsz);
                module.fields.build_id_length = nh.n_descsz;
                return true;
            }
            at = next;
        }
    }
    return true;
}

void put_module(report_sink& sink, const module_entry& module) noexcept
{
    std::size_t const length = sizeof module.fields + module.fields.build_id_length + module.fields.path_length;
    format::record_header const header = {format::module_record, static_cast<std::uint32_t>(length)};
    sink.put(&header, sizeof header);
    sink.put(&module.fields, sizeof module.fields);
    sink.put(module.build_id, module.fields.build_id_length);
    sink.put(module.path, module.fields.path_length);
    sink.put_padding(length);
}

std::uint64_t parse_hex(const char*& p) noexcept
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

const char* skip_field(const char* p) noexcept
{
    while (*p != ' ' && *p != '\0')
        ++p;
    while (*p == ' ')
        ++p;
    return p;
}

// One line of /proc/self/maps: "start-end perms offset dev inode   path".
// Folds the mappings of one file into one module and writes each finished one.
class module_collector {
public:
    explicit module_collector(report_sink& sink) noexcept : sink(sink) {}

    void line(const char* text) noexcept
    {
        const char* p = text;
        std::uint64_t const start = parse_hex(p);
        if (*p++ != '-')
            return;
        std::uint64_t const end = parse_hex(p);
        p = skip_field(p);
        bool const readable = *p == 'r';
        p = skip_field(p);
        std::uint64_t const offset = parse_hex(p);
        p = skip_field(skip_field(skip_field(p)));  // offset, device, inode
        if (*p != '/')
            return;  // anonymous memory, the stack, [vdso] and the like
        std::size_t const path_length = std::strlen(p);
        if (pending && path_length == current.fields.path_length && std::memcmp(p, current.path, path_length) == 0 &&
            offset != 0) {
            current.fields.end = end;
            return;
        }
        if (offset != 0)
            return;
        finish();
        if (!readable || path_length > sizeof current.path)
            return;
        current.fields = {start, end, 0, 0, static_cast<std::uint32_t>(path_length)};
        std::memcpy(current.path, p, path_length);
        pending = read_mapped_elf(start, end, current);  // data files are no modules
    }

    void finish() noexcept
    {
        if (pending)
            put_module(sink, current);
        pending = false;
    }

private:
    report_sink& sink;
    bool pending = false;
    module_entry current;
};

// Feeds /proc/self/maps to the collector line by line through a fixed buffer;
// a line too long for it is dropped.
void write_modules(report_sink& sink) noexcept
{
    int const fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd == -1)
        return;  // a report without a map still has the frames
    module_collector collector(sink);
    char buffer[4 * PATH_MAX];  // a few reads for a whole map: each read costs the kernel a restart
    std::size_t used = 0;
    bool dropping = false;
    for (;;) {
        ssize_t const r = ::read(fd, buffer + used, sizeof buffer - 1 - used);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        used += static_cast<std::size_t>(r);
        std::size_t begin = 0;
        for (std::size_t i = 0; i < used; ++i) {
            if (buffer[i] != '\n')
                continue;
            buffer[i] = '\0';
            if (!dropping)
                collector.line(buffer + begin);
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
    collector.finish();
    ::close(fd);
}

// The frames from the caller of write_crash_report on, or from the
// interrupted frame on.
__attribute__((noinline)) std::size_t capture(format::frame_entry* frames, bool from_signal) noexcept
{
    // Left out: this function, write_report and write_crash_report.
    walk_state state = {frames, 0, 3, from_signal};
    _Unwind_Backtrace(&record_frame, &state);
    return state.count;
}

__attribute__((noinline)) bool write_report(int fd, int signal_number, const void* fault_address) noexcept
{
    int const saved_errno = errno;
    format::frame_entry frames[max_frames];
    std::size_t const count = capture(frames, signal_number != 0);

    format::process_payload process = {};
    process.pid = ::getpid();
    process.signal_number = signal_number;
    if (fault_address != nullptr) {
        process.flags = format::has_fault_address;
        process.fault_address = reinterpret_cast<std::uint64_t>(fault_address);
    }
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    process.seconds = now.tv_sec;
    process.nanoseconds = static_cast<std::uint32_t>(now.tv_nsec);

    report_sink sink(fd);
    format::file_header const header = {{format::magic[0], format::magic[1], format::magic[2], format::magic[3],
                                         format::magic[4], format::magic[5], format::magic[6], format::magic[7]},
                                        format::version,
                                        0};
    sink.put(&header, sizeof header);
    sink.put_record(format::process_record, &process, sizeof process);
    sink.put_record(format::frames_record, frames, count * sizeof frames[0]);
    write_modules(sink);
    sink.put_record(format::end_record, nullptr, 0);
    if (!sink.flush())
        return false;
    errno = saved_errno;
    return true;
}

}  // namespace

// Both forms keep a frame of their own (no sibling calls in this file), so
// the capture's skip count holds.
bool write_crash_report(int fd, int signal_number, const void* fault_address) noexcept
{
    return write_report(fd, signal_number, fault_address);
}

bool write_crash_report(const char* path, int signal_number, const void* fault_address) noexcept
{
    int const fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd == -1)
        return false;
    bool const written = write_report(fd, signal_number, fault_address);
    int const saved_errno = errno;
    bool const closed = ::close(fd) == 0;
    if (written)
        return closed;  // a failing close can mean lost data on some file systems
    errno = saved_errno;
    return false;
}

namespace {

constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t crash_signal_count = sizeof crash_signals / sizeof crash_signals[0];

// Prepared at installation, read by the handler.
struct crash_target {
    char path[PATH_MAX];  // the report file, or the directory for one
    bool is_directory;
    char program[NAME_MAX + 1];  // the executable's file name
};
crash_target g_crash_target;
struct sigaction g_previous_actions[crash_signal_count];
bool g_handler_installed = false;

// 0 nobody reports, 1 a thread is writing the report, 2 it is written. Other
// threads that crash meanwhile wait for the report before the process dies.
std::atomic<int> g_report_state{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler may use only lock-free atomics");

char* append(char* out, const char* end, const char* text) noexcept
{
    while (*text != '\0' && out < end)
        *out++ = *text++;
    return out;
}

char* append_decimal(char* out, const char* end, std::uint64_t value) noexcept
{
    // to_chars neither allocates nor consults the locale: safe in the handler.
    char digits[20];
    char const* const digits_end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    for (char const* d = digits; d < digits_end && out < end; ++d)
        *out++ = *d;
    return out;
}

void write_report_for_signal(int signal_number, const siginfo_t* info) noexcept
{
    // Only a fault the kernel raised has an address; a sent signal's siginfo
    // holds the sender there instead.
    const void* const fault_address = info->si_code > 0 && signal_number != SIGABRT ? info->si_addr : nullptr;
    if (!g_crash_target.is_directory) {
        write_crash_report(g_crash_target.path, signal_number, fault_address);
        return;
    }
    char path[PATH_MAX];
    const char* const end = path + sizeof path - 1;
    char* out = append(path, end, g_crash_target.path);
    out = append(out, end, "/");
    out = append(out, end, g_crash_target.program);
    out = append(out, end, ".");
    out = append_decimal(out, end, std::uint64_t(::getpid()));
    out = append(out, end, ".");
    timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    out = append_decimal(out, end, std::uint64_t(now.tv_sec));
    out = append(out, end, ".crash");
    *out = '\0';
    write_crash_report(path, signal_number, fault_address);
}

void crash_handler(int signal_number, siginfo_t* info, void* context)
{
    int const saved_errno = errno;
    int expected = 0;
    if (g_report_state.compare_exchange_strong(expected, 1)) {
        write_report_for_signal(signal_number, info);
        g_report_state.store(2);
    } else {
        // Wait up to ten seconds for the thread that writes the report.
        timespec const pause = {0, 10 * 1000 * 1000};
        for (int i = 0; i < 1000 && g_report_state.load() == 1; ++i)
            ::nanosleep(&pause, nullptr);
    }

    std::size_t slot = 0;
    while (crash_signals[slot] != signal_number)
        ++slot;
    struct sigaction const& previous = g_previous_actions[slot];
    if (previous.sa_flags & SA_SIGINFO)
        previous.sa_sigaction(signal_number, info, context);
    else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
        previous.sa_handler(signal_number);

    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(signal_number, &default_action, nullptr);
    errno = saved_errno;
    // A fault the kernel raised comes back when the instruction runs again,
    // so the core shows the real fault; a sent signal must be sent again. It
    // stays blocked until this handler returns.
    if (info->si_code <= 0)
        ::raise(signal_number);
}

// An alternate signal stack for the calling thread, unless it has one: a
// stack overflow leaves no room on the thread's own stack for the handler.
bool ensure_alternate_stack() noexcept
{
    stack_t current = {};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return true;
    // The report's buffers take about 35 KiB, the unwinder a few more.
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
    if (::sigaltstack(&alternate, nullptr) == 0)
        return true;
    int const saved_errno = errno;
    ::munmap(memory, size);
    errno = saved_errno;
    return false;
}

}  // namespace

bool install_crash_handler(const char* path_or_directory) noexcept
{
    std::size_t const length = std::strlen(path_or_directory);
    if (length == 0 || length >= sizeof g_crash_target.path) {
        errno = length == 0 ? ENOENT : ENAMETOOLONG;
        return false;
    }
    struct stat st;
    g_crash_target.is_directory = ::stat(path_or_directory, &st) == 0 && S_ISDIR(st.st_mode);
    std::memcpy(g_crash_target.path, path_or_directory, length + 1);

    char executable[PATH_MAX];
    ssize_t const n = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    const char* program = "program";
    if (n > 0) {
        executable[n] = '\0';
        const char* const slash = std::strrchr(executable, '/');
        program = slash != nullptr ? slash + 1 : executable;
    }
    std::size_t const program_length = std::strlen(program);
    std::size_t const kept = program_length < NAME_MAX ? program_length : NAME_MAX;
    std::memcpy(g_crash_target.program, program, kept);
    g_crash_target.program[kept] = '\0';

    if (!ensure_alternate_stack())
        return false;
    if (g_handler_installed)
        return true;  // a new target; the handlers and what they chain to stay

    struct sigaction action = {};
    action.sa_sigaction = crash_handler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // A second crash signal inside the handler then kills the process at once.
    sigemptyset(&action.sa_mask);
    for (int signal_number : crash_signals)
        sigaddset(&action.sa_mask, signal_number);
    for (std::size_t i = 0; i < crash_signal_count; ++i) {
        if (::sigaction(crash_signals[i], &action, &g_previous_actions[i]) != 0) {
            int const saved_errno = errno;
            for (std::size_t j = 0; j < i; ++j)
                ::sigaction(crash_signals[j], &g_previous_actions[j], nullptr);
            errno = saved_errno;
            return false;
        }
    }
    g_handler_installed = true;
    return true;
}

}  // namespace stacktrace
}  // namespace kelvo
