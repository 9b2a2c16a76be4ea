// The crash report file: a 16-byte file header, then records of a type and a
// length, little-endian, each padded to 8 bytes, ending with an end record. A
// file without the end record is truncated. Readers skip record types they do
// not know, so a version may add records; a new version number means a layout
// an old reader cannot read.
#pragma once

#include <cstddef>
#include <cstdint>

#include <kelvo/stacktrace/detail/config.hpp>

namespace kelvo {
namespace stacktrace {
namespace detail {
namespace crash_format {

constexpr char magic[8] = {'K', 'E', 'L', 'V', 'O', 'C', 'R', 'S'};
// Version 2 has a section per thread: the records after a thread record are
// that thread's, so a reader of version 1 would mix the threads' frames.
constexpr std::uint32_t version = 2;

struct file_header {
    char magic[8];
    std::uint32_t version;
    std::uint32_t reserved;  // 0
};

struct record_header {
    std::uint32_t type;
    std::uint32_t length;  // of the payload, before padding
};

enum record_type : std::uint32_t {
    process_record = 1,  // process_payload
    frames_record = 2,   // frame_entry[length / 16]
    module_record = 3,   // module_payload, build id bytes, path bytes
    end_record = 4,      // no payload
    thread_record = 5,   // thread_payload: the thread written from, why and its registers
    program_record = 6,  // program_payload, path bytes, command line bytes (NUL-separated)
    // frames_left_out_payload, between the innermost and the outermost frames
    // of a stack longer than a report keeps
    frames_left_out_record = 7,
    // exception_payload, type name bytes (mangled), what() bytes: why
    // std::terminate was called
    exception_record = 8,
    exception_frames_record = 9,   // frame_entry[length / 16], where the exception was thrown
    threads_left_out_record = 10,  // threads_left_out_payload: threads past the report's table
};

struct process_payload {
    std::int64_t pid;
    std::int32_t signal_number;  // 0 when not written from a handler
    std::uint32_t flags;         // has_fault_address
    std::uint64_t fault_address;
    std::int64_t seconds;  // CLOCK_REALTIME at writing
    std::uint32_t nanoseconds;
    std::uint32_t reserved;
};
constexpr std::uint32_t has_fault_address = 1;

struct frame_entry {
    std::uint64_t address;
    std::uint64_t flags;  // interrupted_instruction
};
constexpr std::uint64_t interrupted_instruction = 1;

// The registers of the interrupted thread, in this order: rax, rbx, rcx,
// rdx, rsi, rdi, rbp, rsp, r8 to r15, rip, rflags.
constexpr std::size_t register_count = 18;

struct thread_payload {
    std::int64_t thread_id;
    std::int32_t signal_code;  // si_code; 0 when not written from a handler
    std::uint32_t flags;       // has_registers, has_sender
    std::int64_t sender_pid;   // of a sent signal
    std::int64_t sender_uid;
    char name[16];  // NUL-terminated, as the kernel keeps it
    std::uint64_t registers[register_count];
};
constexpr std::uint32_t has_registers = 1;
constexpr std::uint32_t has_sender = 2;

// From version 2 the thread record goes on after its thread_payload with this.
struct thread_more_payload {
    std::int32_t signal_number;   // the thread's own; 0 for a thread asked for its stack
    std::uint32_t role;           // thread_role
    std::uint64_t fault_address;  // 0 when the signal has none
};
enum thread_role : std::uint32_t {
    written_on = 0,  // the thread that wrote the report: its frames are crash_report's
    faulted = 1,     // another thread that crashed meanwhile
    answered = 2,    // asked for its stack with the library's signal
    no_answer = 3,   // asked, and did not answer in time: no registers, no frames
};

struct program_payload {
    std::uint32_t path_length;
    std::uint32_t command_line_length;
    std::uint32_t flags;  // command_line_cut
    std::uint32_t reserved;
};
constexpr std::uint32_t command_line_cut = 1;
constexpr std::size_t max_command_line = 2048;

struct frames_left_out_payload {
    std::uint64_t count;
};

struct exception_payload {
    std::uint32_t flags;  // has_exception, is_std_exception, what_cut
    std::uint32_t type_length;
    std::uint32_t what_length;
    std::uint32_t reserved;
};
constexpr std::uint32_t has_exception = 1;
constexpr std::uint32_t is_std_exception = 2;
constexpr std::uint32_t what_cut = 4;
constexpr std::size_t max_exception_type = 512;
constexpr std::size_t max_exception_what = 1024;

struct threads_left_out_payload {
    std::uint64_t count;
};

struct module_payload {
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t load_bias;
    std::uint32_t build_id_length;
    std::uint32_t path_length;
};

constexpr std::size_t max_build_id = 64;

constexpr std::size_t padded(std::size_t length) noexcept
{
    return (length + 7) & ~std::size_t(7);
}

static_assert(sizeof(file_header) == 16 && sizeof(record_header) == 8 && sizeof(process_payload) == 40 &&
                  sizeof(frame_entry) == 16 && sizeof(module_payload) == 32 && sizeof(thread_payload) == 192 &&
                  sizeof(program_payload) == 16 && sizeof(thread_more_payload) == 16 && sizeof(exception_payload) == 16,
              "the file layout has no hidden padding");

}  // namespace crash_format
}  // namespace detail
}  // namespace stacktrace
}  // namespace kelvo
