// make_fcontext and jump_fcontext on their own: the transfer record each way,
// the registers and floating-point modes a switch must keep, the stack layout.
#include <kelvo/context/detail/fcontext.hpp>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <execinfo.h>
#include <sys/mman.h>
#include <unwind.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

using kelvo::context::detail::fcontext_t;
using kelvo::context::detail::jump_fcontext;
using kelvo::context::detail::make_fcontext;
using kelvo::context::detail::transfer_t;

// A stack owned by the test. Frames left behind by a context that never
// returns keep their sanitizer poisoning; it is cleared before the memory goes.
struct test_stack {
    static constexpr std::size_t size = 64 * 1024;
    char* base = static_cast<char*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    test_stack() { EXPECT_NE(base, MAP_FAILED); }
    ~test_stack()
    {
#if defined(__SANITIZE_ADDRESS__)
        __asan_unpoison_memory_region(base, size);
#endif
        munmap(base, size);
    }
    char* top() const
    {
        return base + size;
    }
};

struct ping_state {
    fcontext_t main;
    std::uint64_t received = 0;
};

// Answers each value with its double until it receives 0, then hands back
// control for good. Several values stay live across each jump so that the
// compiler keeps them in callee-saved registers.
void doubler(transfer_t t)
{
    std::uint64_t a = 1, b = 2, c = 3, d = 5, e = 7, f = 11;
    for (;;) {
        auto const v = reinterpret_cast<std::uintptr_t>(t.data);
        if (v == 0)
            break;
        a += v, b ^= v, c *= v | 1, d += a, e -= b, f += c ^ d;
        t = jump_fcontext(t.fctx, reinterpret_cast<void*>(v * 2));
    }
    t = jump_fcontext(t.fctx, reinterpret_cast<void*>(a + b + c + d + e + f));
    ADD_FAILURE() << "a finished context was resumed";
    _exit(3);
}

TEST(Fcontext, PingPongPassesTheDataPointerEachWay)
{
    test_stack stack;
    fcontext_t ctx = make_fcontext(stack.top(), stack.size, doubler);
    ASSERT_NE(ctx, nullptr);
    // The same arithmetic as doubler, on this side of the jumps.
    std::uint64_t a = 1, b = 2, c = 3, d = 5, e = 7, f = 11;
    std::uint64_t x1 = 0x1111, x2 = 0x2222, x3 = 0x3333, x4 = 0x4444, x5 = 0x5555;
    for (std::uintptr_t v = 1; v <= 100000; ++v) {
        transfer_t const t = jump_fcontext(ctx, reinterpret_cast<void*>(v));
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(t.data), v * 2);
        ASSERT_NE(t.fctx, nullptr);
        ctx = t.fctx;
        a += v, b ^= v, c *= v | 1, d += a, e -= b, f += c ^ d;
        x1 += v, x2 ^= v, x3 += x1, x4 ^= x2, x5 += x3 ^ x4;
    }
    transfer_t const last = jump_fcontext(ctx, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(last.data), a + b + c + d + e + f);
    std::uint64_t y1 = 0x1111, y2 = 0x2222, y3 = 0x3333, y4 = 0x4444, y5 = 0x5555;
    for (std::uintptr_t v = 1; v <= 100000; ++v)
        y1 += v, y2 ^= v, y3 += y1, y4 ^= y2, y5 += y3 ^ y4;
    EXPECT_EQ(x5, y5);
}

std::uintptr_t g_entry_alignment;

void record_alignment(transfer_t t)
{
    // The compiler places this by the alignment it assumes at entry; hiding
    // the address from it keeps the remainder from being folded to zero.
    alignas(16) char volatile probe[16] = {};
    auto address = reinterpret_cast<std::uintptr_t>(probe);
    asm("" : "+r"(address));
    g_entry_alignment = address % 16;
    jump_fcontext(t.fctx, nullptr);
}

TEST(Fcontext, ContextFunctionGetsAnAlignedStackWhateverTheTop)
{
    test_stack stack;
    for (int skew = 0; skew < 16; ++skew) {
        SCOPED_TRACE(skew);
        g_entry_alignment = 99;
        fcontext_t ctx = make_fcontext(stack.top() - 256 - skew, stack.size - 512, record_alignment);
        jump_fcontext(ctx, nullptr);
        EXPECT_EQ(g_entry_alignment, 0u);
    }
}

void hand_back(transfer_t t)
{
    for (;;)
        t = jump_fcontext(t.fctx, t.data);
}

TEST(Fcontext, UsesOnlyMemoryBelowTheTop)
{
    test_stack stack;
    std::memset(stack.base, 0xa5, stack.size);
    char* const top = stack.top() - 4096;
    fcontext_t ctx = make_fcontext(top, stack.size - 8192, hand_back);
    EXPECT_LT(static_cast<char*>(ctx), top);
    EXPECT_GE(static_cast<char*>(ctx), top - 128);
    ctx = jump_fcontext(ctx, nullptr).fctx;
    ctx = jump_fcontext(ctx, nullptr).fctx;
    for (char* p = top; p < stack.top(); ++p)
        ASSERT_EQ(static_cast<unsigned char>(*p), 0xa5) << "written at top + " << (p - top);
}

std::uint32_t read_mxcsr()
{
    std::uint32_t v;
    asm volatile("stmxcsr %0" : "=m"(v));
    return v;
}
void write_mxcsr(std::uint32_t v)
{
    asm volatile("ldmxcsr %0" : : "m"(v));
}
std::uint16_t read_x87_cw()
{
    std::uint16_t v;
    asm volatile("fnstcw %0" : "=m"(v));
    return v;
}
void write_x87_cw(std::uint16_t v)
{
    asm volatile("fldcw %0" : : "m"(v));
}

// Rounding towards zero with all exceptions masked; x87 at 24-bit precision.
constexpr std::uint32_t child_mxcsr = 0x7f80;
constexpr std::uint16_t child_cw = 0x0c7f;

struct fp_seen {
    std::uint32_t mxcsr_at_start, mxcsr_after;
    std::uint16_t cw_at_start, cw_after;
};

void fp_child(transfer_t t)
{
    auto* seen = static_cast<fp_seen*>(t.data);
    seen->mxcsr_at_start = read_mxcsr();
    seen->cw_at_start = read_x87_cw();
    write_mxcsr(child_mxcsr);
    write_x87_cw(child_cw);
    t = jump_fcontext(t.fctx, nullptr);
    seen->mxcsr_after = read_mxcsr();
    seen->cw_after = read_x87_cw();
    jump_fcontext(t.fctx, nullptr);
    std::abort();  // never resumed again
}

TEST(Fcontext, FloatingPointModesBelongToEachContext)
{
    std::uint32_t const saved_mxcsr = read_mxcsr();
    std::uint16_t const saved_cw = read_x87_cw();
    // Round upwards with all exceptions masked, x87 at 53-bit precision.
    std::uint32_t const main_mxcsr = 0x5f80;
    std::uint16_t const main_cw = 0x0a7f;
    write_mxcsr(main_mxcsr);
    write_x87_cw(main_cw);

    test_stack stack;
    fp_seen seen{};
    fcontext_t ctx = make_fcontext(stack.top(), stack.size, fp_child);
    ctx = jump_fcontext(ctx, &seen).fctx;
    std::uint32_t const main_mxcsr_between = read_mxcsr();
    std::uint16_t const main_cw_between = read_x87_cw();
    write_mxcsr(saved_mxcsr);  // these must not leak into the child
    write_x87_cw(saved_cw);
    jump_fcontext(ctx, nullptr);

    EXPECT_EQ(seen.mxcsr_at_start, main_mxcsr) << "a new context starts with its creator's modes";
    EXPECT_EQ(seen.cw_at_start, main_cw);
    EXPECT_EQ(main_mxcsr_between, main_mxcsr) << "the child's modes leaked out";
    EXPECT_EQ(main_cw_between, main_cw);
    EXPECT_EQ(seen.mxcsr_after, child_mxcsr) << "the child's modes were not restored";
    EXPECT_EQ(seen.cw_after, child_cw);
    EXPECT_EQ(read_mxcsr(), saved_mxcsr);
    EXPECT_EQ(read_x87_cw(), saved_cw);
}

struct trace_seen {
    _Unwind_Reason_Code code;
    std::vector<std::uintptr_t> ips;
    void* glibc[64];
    int glibc_frames;
};

_Unwind_Reason_Code collect(_Unwind_Context* context, void* arg)
{
    auto& seen = *static_cast<trace_seen*>(arg);
    seen.ips.push_back(_Unwind_GetIP(context));
    // A walk that runs away past the stack's bottom stops here and fails.
    return seen.ips.size() < 200 ? _URC_NO_REASON : _URC_NORMAL_STOP;
}

__attribute__((noinline)) void capture(trace_seen& seen)
{
    seen.code = _Unwind_Backtrace(collect, &seen);
    seen.glibc_frames = backtrace(seen.glibc, 64);
}

void trace_here(transfer_t t)
{
    capture(*static_cast<trace_seen*>(t.data));
    jump_fcontext(t.fctx, nullptr);
    std::abort();  // never resumed again
}

std::string module_of(std::uintptr_t ip)
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(ip - 1), &info) == 0 || !info.dli_fname)
        return "?";
    return info.dli_fname;
}

TEST(Fcontext, StackTraceEndsAtTheBottomOfTheContext)
{
    test_stack stack;
    // Above the top lies what looks like a return address into code with
    // unwind information: an unwinder that does not stop at the bottom frame
    // walks on into it.
    char* const top = stack.top() - 256;
    auto const lure = reinterpret_cast<std::uintptr_t>(&capture) + 8;
    for (char* p = top; p < stack.top(); p += sizeof lure)
        std::memcpy(p, &lure, sizeof lure);

    trace_seen seen{};
    fcontext_t const ctx = make_fcontext(top, stack.size - 512, trace_here);
    jump_fcontext(ctx, &seen);

    EXPECT_EQ(seen.code, _URC_END_OF_STACK);
    // Above an outermost frame the unwinder reports address 0, as it does
    // above _start on the main stack.
    std::vector<std::uintptr_t> ips = seen.ips;
    if (!ips.empty() && ips.back() == 0)
        ips.pop_back();
    ASSERT_EQ(ips.size(), 3u) << "capture, trace_here and the entry frame";
    EXPECT_EQ(module_of(ips[0]), module_of(reinterpret_cast<std::uintptr_t>(&capture) + 1));
    EXPECT_NE(module_of(ips.back()).find("libkelvo_context"), std::string::npos)
        << "the last frame is in " << module_of(ips.back());
    // glibc drops the 0 itself; a sanitizer's interceptor may add a frame.
    ASSERT_GE(seen.glibc_frames, 3);
    EXPECT_LE(seen.glibc_frames, 4);
    EXPECT_EQ(seen.glibc[seen.glibc_frames - 1], reinterpret_cast<void*>(ips.back()));
}

void returns_at_once(transfer_t) {}

TEST(FcontextDeathTest, ReturningContextFunctionEndsTheProcessCleanly)
{
    EXPECT_EXIT(
        {
            test_stack stack;
            jump_fcontext(make_fcontext(stack.top(), stack.size, returns_at_once), nullptr);
            std::fprintf(stderr, "resumed after the context function returned\n");
            std::abort();
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
