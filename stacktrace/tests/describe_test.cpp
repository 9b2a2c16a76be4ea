// Descriptions of kelvo_stacktrace_basic: symbol names, the hexadecimal and
// module forms, the numbered listing, and the stacktrace type built on them.
#include <kelvo/stacktrace/detail/capture.hpp>
#include <kelvo/stacktrace/frame.hpp>
#include <kelvo/stacktrace/stacktrace.hpp>
#include <kelvo_testing/temp_dir.hpp>

#include "address_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>

#include <dlfcn.h>
#include <sys/stat.h>
#include <ucontext.h>

namespace st = kelvo::stacktrace;
using st::frame;

// The probes' names as the demangler spells them: built with the C++11
// string, kelvo's classes sit in their ABI namespace and a function that
// returns one carries the ABI tag.
#if _GLIBCXX_USE_CXX11_ABI
#define TRACE_TYPE "kelvo::stacktrace::cxx11::stacktrace"
#define TRACE_RETURN_TAG "[abi:cxx11]"
#else
#define TRACE_TYPE "kelvo::stacktrace::stacktrace"
#define TRACE_RETURN_TAG ""
#endif

// External and exported by the test program, so that dladdr can name them.
namespace describe_probe {

// dladdr finds names in the dynamic symbol table only, so the probes here have external linkage,
// unlike the helpers in the unnamed namespace further down.
KELVO_STACKTRACE_NOINLINE int known_function(int x)
{
    // The empty asm claims to read and change x, so the compiler can't work out the result at a
    // call and drop the body.
    asm volatile("" : "+r"(x));
    return x + 1;
}

KELVO_STACKTRACE_NOINLINE st::stacktrace capture_here()
{
    st::stacktrace trace;
    // Work left after the capture keeps the constructor call from becoming a tail jump, which
    // would take this function's own frame out of the trace.
    asm volatile("" ::: "memory");
    return trace;
}

// Captures twice from one frame, without and with one frame skipped. The two calls return to
// different places, so only the entries from the caller outwards can be compared.
KELVO_STACKTRACE_NOINLINE void capture_twice(st::stacktrace& skip_zero, st::stacktrace& skip_one)
{
    skip_zero = st::stacktrace(0);
    skip_one = st::stacktrace(1);
    asm volatile("" ::: "memory");
}

// Gives the size of a trace taken the given number of calls further down. Each level adds one
// frame, so depth_of_trace_below(300) must exceed depth_of_trace_below(0) by 300.
KELVO_STACKTRACE_NOINLINE std::size_t depth_of_trace_below(int levels)
{
    if (levels == 0)
        return st::stacktrace().size();
    // The result goes through a local, with the barrier after it, because returning the call
    // directly would allow a tail call or a loop in place of the recursion.
    std::size_t const n = depth_of_trace_below(levels - 1);
    asm volatile("" ::: "memory");  // keeps every level a real frame
    return n;
}

// Captures the same stack as a stacktrace and as the raw addresses it is made from, so that a test
// can compare them entry by entry.
KELVO_STACKTRACE_NOINLINE void capture_both(st::stacktrace& trace, std::vector<void const*>& raw)
{
    trace = st::stacktrace();
    // Makes room for 256 addresses, then shrinks to the number collected. A deeper stack would cut
    // raw short, and the caller's comparison of the two sizes would fail.
    raw.resize(256);
    raw.resize(st::detail::this_thread_frames::collect(raw.data(), raw.size(), 0));
    asm volatile("" ::: "memory");
}

// Where a signal came in, and the traces its handler captured.
struct signal_record {
    void const* interrupted = nullptr;
    // Starts empty on purpose: a default-constructed stacktrace would capture the stack at this
    // point.
    st::stacktrace trace = st::stacktrace::from_addresses(nullptr, 0);
    // Only the first raw_count entries are set; the rest stay uninitialized.
    void const* raw[256];
    std::size_t raw_count = 0;
};
// A signal handler gets no argument of the test's choosing, so the record reaches it through this
// pointer. It must be set before the signal is raised, as the handler doesn't check it for null.
signal_record* g_signal_record = nullptr;

void record_signal(int, siginfo_t*, void* context)
{
    // The saved instruction pointer is where the thread goes on after the handler. REG_RIP ties
    // this to x86-64.
    g_signal_record->interrupted =
        reinterpret_cast<void const*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
    // Two separate captures from the handler's frame: their entry 0 differs, while the frames
    // further out are the same.
    g_signal_record->trace = st::stacktrace();
    g_signal_record->raw_count = st::detail::this_thread_frames::collect(g_signal_record->raw, 256, 0);
}

}  // namespace describe_probe

// A C function named like a mangled type: "f" would demangle to "float".
extern "C" KELVO_STACKTRACE_NOINLINE int f(int x)
{
    asm volatile("" : "+r"(x));
    return x * 2;
}

namespace {

using stacktrace_test::hex;
using stacktrace_test::module_of;

// Looks a symbol up by its mangled name among those the program and its libraries export; null if
// none has it.
void const* address_of(char const* symbol)
{
    return ::dlsym(RTLD_DEFAULT, symbol);
}

// Address 16 lies in the lowest page, where no module is mapped, and one byte past a function's
// start must still give that function's name.
TEST(FrameName, DemangledSymbolOrNothing)
{
    auto const known = reinterpret_cast<void const*>(&describe_probe::known_function);
    struct {
        char const* label;
        void const* address;
        char const* want;
    } const cases[] = {
        {"function start", known, "describe_probe::known_function(int)"},
        {"inside the function", static_cast<char const*>(known) + 1, "describe_probe::known_function(int)"},
        {"unmangled main", address_of("main"), "main"},
        {"C function f", reinterpret_cast<void const*>(&f), "f"},
        {"exported by the library", address_of("_ZNK5kelvo10stacktrace5frame4nameEv"),
         "kelvo::stacktrace::frame::name() const"},
        {"null", nullptr, ""},
        {"in no module", reinterpret_cast<void const*>(16), ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        frame const f(c.address);
        EXPECT_EQ(f.name(), c.want);
        // No case has a source location, not even the functions that have a name.
        EXPECT_EQ(f.source_file(), "");
        EXPECT_EQ(f.source_line(), 0u);
    }
}

TEST(FrameToString, NameOrHexadecimalThenModule)
{
    void const* const library_function = address_of("_ZNK5kelvo10stacktrace5frame4nameEv");
    // With a null address the module lookup below would have nothing to describe.
    ASSERT_NE(library_function, nullptr);
    Dl_info const library = module_of(library_function);
    // The ELF header at the load base: in the module, below every symbol.
    void const* const library_base = library.dli_fbase;
    // The expected suffix uses the path dladdr reports, so the test doesn't depend on where the
    // library was built or installed.
    std::string const in_library = std::string(" in ") + library.dli_fname;

    struct {
        char const* label;
        frame f;
        std::string want;
    } const cases[] = {
        {"empty frame", frame(), ""},
        {"in no module", frame(reinterpret_cast<void const*>(16)), "0x0000000000000010"},
        {"module without a symbol", frame(library_base), hex(library_base) + in_library},
        {"named", frame(library_function), "kelvo::stacktrace::frame::name() const" + in_library},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(st::to_string(c.f), c.want);
        // The stream operator must write the same text as to_string, and nothing for the empty
        // frame.
        std::ostringstream os;
        os << c.f;
        EXPECT_EQ(os.str(), c.want);
    }
}

TEST(Listing, NumberedLinesRightAlignedToTwoColumns)
{
    // A count of zero gives an empty listing, whether the pointer is null or, as below, points to
    // real frames.
    EXPECT_EQ(st::detail::to_string(nullptr, 0), "");
    frame const some[2] = {frame(reinterpret_cast<void const*>(16)), frame()};
    EXPECT_EQ(st::detail::to_string(some, 0), "");

    // Eleven entries are the fewest that show both widths: 0 to 9 get a leading space, 10 fills
    // both columns.
    std::vector<frame> frames(11, frame(reinterpret_cast<void const*>(16)));
    frames[1] = frame();  // the listing, unlike to_string, describes a null entry
    EXPECT_EQ(st::detail::to_string(frames.data(), frames.size()), " 0# 0x0000000000000010\n"
                                                                   " 1# 0x0000000000000000\n"
                                                                   " 2# 0x0000000000000010\n"
                                                                   " 3# 0x0000000000000010\n"
                                                                   " 4# 0x0000000000000010\n"
                                                                   " 5# 0x0000000000000010\n"
                                                                   " 6# 0x0000000000000010\n"
                                                                   " 7# 0x0000000000000010\n"
                                                                   " 8# 0x0000000000000010\n"
                                                                   " 9# 0x0000000000000010\n"
                                                                   "10# 0x0000000000000010\n");

    // From index 100 on the index takes three columns.
    frames.resize(101, frame(reinterpret_cast<void const*>(16)));
    std::string const listing = st::detail::to_string(frames.data(), frames.size());
    std::string const last = "100# 0x0000000000000010\n";
    // If the listing were shorter than the last line, the subtraction in the substr call would
    // wrap round and throw instead of failing cleanly.
    ASSERT_GE(listing.size(), last.size());
    EXPECT_EQ(listing.substr(listing.size() - last.size()), last);
    // Index 99 stays at two columns although the listing goes on to 100: each line is padded by
    // its own index, not to the widest one.
    EXPECT_NE(listing.find("\n99# 0x0000000000000010\n"), std::string::npos);
}

TEST(Listing, DescribesEachFrameLikeToString)
{
    frame const frames[2] = {frame(address_of("main")),
                             frame(reinterpret_cast<void const*>(&describe_probe::known_function))};
    EXPECT_EQ(st::detail::to_string(frames, 2),
              " 0# " + st::to_string(frames[0]) + "\n 1# " + st::to_string(frames[1]) + "\n");
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(st::to_string(frames[0]).rfind("main in ", 0), 0u);
}

TEST(Listing, LinesAreNameOrHexadecimalThenModuleOfEachFrame)
{
    // Real frames of this program, the test framework and libc, and frames
    // without a symbol or a module, each line built from frame::name() and
    // its own dladdr.
    std::vector<frame> frames;
    for (frame const& f : describe_probe::capture_here())
        frames.push_back(f);
    ASSERT_GE(frames.size(), 3u);
    Dl_info const library = module_of(address_of("_ZNK5kelvo10stacktrace5frame4nameEv"));
    // The three special frames become entries 1 to 3, between real ones, so a frame that can't be
    // named is shown not to disturb the lines after it.
    frames.insert(frames.begin() + 1, {frame(), frame(reinterpret_cast<void const*>(16)), frame(library.dli_fbase)});
    std::string want;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Pads as the listing should: 7 becomes " 7# " and 12 becomes "12# ".
        want += (i < 10 ? " " : "") + std::to_string(i) + "# ";
        std::string const name = frames[i].name();
        want += name.empty() ? hex(frames[i].address()) : name;
        Dl_info info = {};
        // dladdr returns 0 for an address in no module, so the null frame and address 16 get no "
        // in " part.
        if (::dladdr(frames[i].address(), &info) && info.dli_fname)
            want += std::string(" in ") + info.dli_fname;
        want += '\n';
    }
    EXPECT_EQ(st::detail::to_string(frames.data(), frames.size()), want);
}

TEST(Stacktrace, StartsInTheConstructingFunction)
{
    st::stacktrace const trace = describe_probe::capture_here();
    ASSERT_GT(trace.size(), 2u);
    // capture_here returns a stacktrace and so carries the ABI tag; capture_twice below returns
    // void and shows the type only in its parameters.
    EXPECT_EQ(trace[0].name(), "describe_probe::capture_here" TRACE_RETURN_TAG "()");

    st::stacktrace zero, one;
    describe_probe::capture_twice(zero, one);
    EXPECT_EQ(zero[0].name(), "describe_probe::capture_twice(" TRACE_TYPE "&, " TRACE_TYPE "&)");
    // Skipping one frame drops capture_twice itself. What is left starts at its caller, which made
    // a single call and so has the same address in both traces.
    ASSERT_EQ(one.size(), zero.size() - 1);
    EXPECT_TRUE(std::equal(one.begin(), one.end(), zero.begin() + 1));

    // The second argument limits the number of frames: the stack is deeper than two here, but two
    // are kept.
    st::stacktrace const limited = st::stacktrace(0, 2);
    EXPECT_EQ(limited.size(), 2u);
}

TEST(Stacktrace, DescribesCallsNotReturnAddresses)
{
    st::stacktrace trace = st::stacktrace::from_addresses(nullptr, 0);
    std::vector<void const*> raw;
    describe_probe::capture_both(trace, raw);
    // Entry 0 lies at two different calls; the outer ones are shared.
    ASSERT_EQ(trace.size(), raw.size());
    ASSERT_GT(raw.size(), 2u);
    // A return address is the instruction after the call, which may already belong to the next
    // line or even the next function. One byte back lies within the call, so 0x401000 becomes
    // 0x400fff.
    for (std::size_t i = 1; i < raw.size(); ++i)
        EXPECT_EQ(trace[i].address(), static_cast<char const*>(raw[i]) - 1) << "entry " << i;
    // Loaded addresses are return addresses too; a frame keeps what it is given.
    st::stacktrace const loaded = st::stacktrace::from_addresses(raw.data(), raw.size());
    EXPECT_TRUE(std::equal(trace.begin() + 1, trace.end(), loaded.begin() + 1));
    // Only a stacktrace steps back by one; a frame built directly from an address leaves it alone.
    EXPECT_EQ(frame(raw[0]).address(), raw[0]);
}

// An interrupted instruction isn't a call, so stepping back from it would land in the instruction
// before. The handler records its address from the signal context, and the test looks for that
// address among the raw ones.
TEST(Stacktrace, KeepsTheInstructionASignalInterrupted)
{
    describe_probe::signal_record record;
    describe_probe::g_signal_record = &record;
    struct sigaction action = {}, previous = {};
    action.sa_sigaction = describe_probe::record_signal;
    // Without SA_SIGINFO the handler isn't passed the context it reads the interrupted address
    // from.
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    ::raise(SIGUSR1);
    ::sigaction(SIGUSR1, &previous, nullptr);
    // raise returns only after the handler has run in this thread, so the record is filled by now;
    // null would mean that the handler never ran.
    ASSERT_NE(record.interrupted, nullptr);

    // The interrupted frame keeps its address, every other one is a call site.
    st::stacktrace const loaded = st::stacktrace::from_addresses(record.raw, record.raw_count);
    ASSERT_EQ(loaded.size(), record.raw_count);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        if (record.raw[i] == record.interrupted) {
            EXPECT_EQ(loaded[i].address(), record.interrupted);
            ++kept;
        } else {
            EXPECT_EQ(loaded[i].address(), static_cast<char const*>(record.raw[i]) - 1) << "entry " << i;
        }
    }
    // Exactly one entry may be the interrupted one. Zero would mean the raw trace never reached
    // it, and the checks in the loop would have passed without testing it.
    EXPECT_EQ(kept, 1u) << st::to_string(loaded);
    // Captured in the handler itself: the same frames from entry 1 on.
    ASSERT_EQ(record.trace.size(), loaded.size());
    EXPECT_TRUE(std::equal(loaded.begin() + 1, loaded.end(), record.trace.begin() + 1));
}

TEST(Stacktrace, GrowsUntilTheWholeStackFits)
{
    std::size_t const shallow = describe_probe::depth_of_trace_below(0);
    // A capture cut off at some fixed size, say 256 frames, would come out short here.
    EXPECT_EQ(describe_probe::depth_of_trace_below(300), shallow + 300);
}

TEST(Stacktrace, ListingAndStreamAgree)
{
    st::stacktrace const trace = describe_probe::capture_here();
    std::string const listing = st::to_string(trace);
    EXPECT_EQ(listing, st::detail::to_string(trace.as_vector().data(), trace.size()));
    EXPECT_EQ(listing.rfind(" 0# describe_probe::capture_here" TRACE_RETURN_TAG "() in ", 0), 0u);
    std::ostringstream os;
    os << trace;
    EXPECT_EQ(os.str(), listing);
    // An empty trace gives an empty string, not a line for a missing frame.
    EXPECT_EQ(st::to_string(st::stacktrace::from_addresses(nullptr, 0)), "");
}

TEST(Stacktrace, LoadsARawDump)
{
    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    void const* addresses[64];
    // A stack deeper than 64 frames is merely cut here, which does no harm: the test compares the
    // dump with these same n addresses.
    std::size_t const n = st::detail::this_thread_frames::collect(addresses, 64, 0);
    ASSERT_GT(n, 0u);
    std::string const path = dir.file("trace.bin");
    ASSERT_EQ(st::detail::dump(path.c_str(), addresses, n), n);
    st::stacktrace const loaded = st::stacktrace::from_dump(path.c_str());
    // The file holds the raw addresses, and loading steps back from them just as from_addresses
    // does.
    EXPECT_EQ(loaded, st::stacktrace::from_addresses(addresses, n));

    // A cut-off last address is not a frame.
    std::ofstream(path, std::ios::binary | std::ios::app) << "abc";
    // The three extra bytes are less than one address, so the count stays n.
    EXPECT_EQ(st::stacktrace::from_dump(path.c_str()).size(), n);
    // Without an error code argument, a file that can't be opened gives an empty trace and no
    // exception.
    EXPECT_TRUE(st::stacktrace::from_dump(dir.file("missing.bin").c_str()).empty());
}

// Loaded addresses are return addresses: each frame is one byte back, and no
// address given becomes the empty frame or wraps round.
TEST(Stacktrace, LoadedAddressesAreCallSitesAndNoneWraps)
{
    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    void const* const addresses[] = {
        reinterpret_cast<void const*>(std::uintptr_t(1)), nullptr, reinterpret_cast<void const*>(std::uintptr_t(2)),
        reinterpret_cast<void const*>(std::uintptr_t(0x401000)), reinterpret_cast<void const*>(~std::uintptr_t(0))};
    // Addresses above 1 go back by one. 1 is kept because 0 would make it the empty frame, and 0
    // is kept because it would wrap round to the highest address.
    std::uintptr_t const want[] = {1, 0, 1, 0x400fff, ~std::uintptr_t(0) - 1};
    std::string const path = dir.file("edges.bin");
    ASSERT_EQ(st::detail::dump(path.c_str(), addresses, 5), 5u);
    st::stacktrace const loaded = st::stacktrace::from_dump(path.c_str());
    ASSERT_EQ(loaded.size(), 5u);
    EXPECT_EQ(loaded, st::stacktrace::from_addresses(addresses, 5));
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(loaded[i].address()), want[i]) << "entry " << i;
    EXPECT_FALSE(loaded[0].empty());
}

TEST(Stacktrace, DumpLoaderSaysWhyAndNeverBlocksOrRunsAway)
{
    kelvo_testing::temp_dir dir;
    ASSERT_TRUE(dir.ok());
    // The values need not be code, since they are only stored and compared. The null at the end
    // shows that a null entry still counts as a frame.
    void const* const addresses[3] = {&dir, &addresses, nullptr};
    std::string const dump = dir.file("three.bin");
    ASSERT_EQ(st::detail::dump(dump.c_str(), addresses, 3), 3u);
    std::string const fifo = dir.file("fifo");
    // Nobody opens the other end, so a plain blocking open for reading would wait here forever.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct {
        std::string path;
        std::size_t max_frames;
        int want_errno;
        // How many of the addresses, counted from the first, must come back. A limit of 3 takes
        // the three-frame dump without an error, so the limit is inclusive; a limit of 2 reports
        // EFBIG and still gives two frames.
        std::size_t want_frames;
    } const cases[] = {
        {dump, st::stacktrace::default_dump_frame_limit, 0, 3},
        {dump, 3, 0, 3},
        {dump, 2, EFBIG, 2},                                                 // the innermost frames are kept
        {fifo, st::stacktrace::default_dump_frame_limit, EINVAL, 0},         // would block
        {"/dev/zero", st::stacktrace::default_dump_frame_limit, EINVAL, 0},  // would never end
        {dir.path(), st::stacktrace::default_dump_frame_limit, EINVAL, 0},
        {dir.file("missing.bin"), st::stacktrace::default_dump_frame_limit, ENOENT, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path + " limit " + std::to_string(c.max_frames));
        // Starting from an unrelated error shows that the loader sets the code in every case: a
        // code left untouched would still read EIO.
        kelvo::system::error_code ec(EIO, kelvo::system::system_category());  // reset on success
        st::stacktrace const loaded = st::stacktrace::from_dump(c.path.c_str(), ec, c.max_frames);
        EXPECT_EQ(ec.value(), c.want_errno);
        EXPECT_EQ(loaded.size(), c.want_frames);
        // The overload without an error code gives the same frames, including the partial trace of
        // a dump over the limit.
        EXPECT_EQ(st::stacktrace::from_dump(c.path.c_str(), c.max_frames), loaded);
        EXPECT_EQ(loaded, st::stacktrace::from_addresses(addresses, c.want_frames));
    }
    try {
        // With throwing_code in place of an error code, the same failure arrives as a
        // system_error.
        st::stacktrace::from_dump(fifo.c_str(), kelvo::throwing_code());
        ADD_FAILURE() << "no exception";
    } catch (kelvo::system::system_error const& e) {
        EXPECT_EQ(e.code().value(), EINVAL);
        // The message must name both the function and the path, so that the failing file can be
        // told from the exception alone.
        EXPECT_NE(std::string(e.what()).find("kelvo::stacktrace::from_dump: " + fifo), std::string::npos) << e.what();
    }
}

}  // namespace
