// Uses each installed component through its public headers; exits non-zero
// on any wrong answer so that the package test fails. Builds with either
// string ABI, with the shared or the static libraries, and with {fmt} beside
// kelvo when KELVO_CONSUMER_WITH_FMT is set.
#include <kelvo/atomic/wait.hpp>
#include <kelvo/chrono/chrono.hpp>
#include <kelvo/coroutine/generator.hpp>
#include <kelvo/math/c99.hpp>
#include <kelvo/math/fpclassify.hpp>
#include <kelvo/random/random_device.hpp>
#include <kelvo/stacktrace/crash_report.hpp>
#include <kelvo/stacktrace/stacktrace.hpp>
#include <kelvo/talvor/convert.hpp>
#include <kelvo/talvor/cstdio.hpp>
#include <kelvo/timer/timer.hpp>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef KELVO_CONSUMER_WITH_FMT
#include <fmt/format.h>
#endif
#include <unistd.h>

// Runs one small check after another against the installed libraries, from the math functions
// through stack traces, coroutines, clocks and waits to timers and random numbers. A check that
// fails prints its name and adds to a shared count, and the run goes on, so one run reports
// several failures. The count decides the exit status at the end. The crash report check needs a
// writable /tmp.
int main()
{
    int failures = 0;
    auto check = [&](bool ok, char const* what) {
        if (!ok) {
            std::printf("FAIL: %s\n", what);
            ++failures;
        }
    };
    check(kelvo_fmaxf(1.0f, 2.0f) == 2.0f, "kelvo_fmaxf");
    check(kelvo_fmin(1.0, 2.0) == 1.0, "kelvo_fmin");
    check(kelvo_copysignl(3.0L, -0.0L) == -3.0L, "kelvo_copysignl");
    check(kelvo::math::tr1::fpclassify(0.0) == FP_ZERO, "fpclassify<double>");
    check(kelvo::math::tr1::isnan(std::nanf("")), "isnan<float>");
    check(kelvo::math::tr1::signbit(-1.0L), "signbit<long double>");
    check(!kelvo::stacktrace::stacktrace().empty(), "stacktrace capture");
    // No function lies at address 16, so the description is the bare address, padded to 16
    // hexadecimal digits.
    check(kelvo::stacktrace::to_string(kelvo::stacktrace::frame(reinterpret_cast<void const*>(16))) ==
              "0x0000000000000010",
          "stacktrace description");
    // U+20AC takes three bytes in UTF-8, so this tests a conversion that changes the length.
    check(kelvo::talvor::narrow(L"\u20AC") == "\xE2\x82\xAC", "talvor::narrow");
    check(kelvo::talvor::fopen(L"", L"r") == nullptr, "talvor::fopen with an empty wide name");
    {
        kelvo::coroutines::generator<int> g([](kelvo::coroutines::generator<int>::yield_type& yield) {
            yield(1);
            yield(2);
        });
        int sum = 0;
        // The body yields 1 and 2 and then returns, which ends the loop with a sum of 3.
        for (int v : g)
            sum += v;
        check(sum == 3, "coroutine generator");
        check(kelvo::coroutines::stack_traits::minimum_size() == 8192, "stack_traits::minimum_size");
    }
    // The code starts out failed, so the check below passes only if a successful reading clears
    // it.
    kelvo::system::error_code ec(EIO, kelvo::system::system_category());
    auto const t0 = kelvo::chrono::steady_clock::now(ec);
    check(!ec.failed() && kelvo::chrono::steady_clock::now() >= t0, "steady_clock::now(ec)");
    check(kelvo::chrono::system_clock::to_time_t(kelvo::chrono::system_clock::from_time_t(86400)) == 86400,
          "system_clock::to_time_t");
    std::string const what = kelvo::system::error_code(ENOENT, kelvo::system::system_category()).what();
    // The suffix is 11 characters long, and the strict size test also demands some message text
    // before it. ENOENT is 2 on Linux.
    check(what.size() > 11 && what.compare(what.size() - 11, 11, " [system:2]") == 0, "error_code::what");
    std::atomic<int> value{1};
    kelvo::atomics::wait(value, 0);  // differs: returns at once
    kelvo::atomics::notify_all(value);
    check(value.load() == 1, "kelvo::atomics::wait");
    try {
        throw 1;
    } catch (int) {
        // This has to be asked inside the handler, while the exception is still the current one.
        check(!kelvo::stacktrace::stacktrace::from_current_exception().empty(), "stacktrace at throw");
    }
    try {
        std::vector<int>().at(1);  // thrown inside the C++ runtime
    } catch (std::out_of_range const&) {
        check(!kelvo::stacktrace::stacktrace::from_current_exception().empty(), "stacktrace at a runtime throw");
    }
    {
        // mkstemp overwrites the six X characters in place, so this must be a writable array;
        // afterwards it holds the name that the loader, the tool and unlink use.
        char report[] = "/tmp/kelvo_consumer_XXXXXX";
        int const fd = ::mkstemp(report);
        bool const written = fd != -1 && kelvo::stacktrace::write_crash_report(fd);
        // When the file could not be created or written, `written` is false and the load is not
        // attempted.
        check(written && !kelvo::stacktrace::crash_report::load(report).frames().empty(), "crash report");
#ifdef KELVO_STACKTRACE_TOOL
        // The installed tool finds its library from where it is installed.
        std::string const command = std::string(KELVO_STACKTRACE_TOOL) + " " + report + " >/dev/null";
        check(std::system(command.c_str()) == 0, "kelvo-stacktrace");
#endif
        ::close(fd);
        ::unlink(report);
    }
    kelvo::timer::cpu_timer timer;
    timer.stop();
    check(timer.is_stopped() && timer.elapsed().wall >= 0, "cpu_timer");
    check(timer.format(2, "%w").find('.') != std::string::npos, "cpu_timer::format");
    kelvo::random::random_device device;
    unsigned values[4];
    device.generate(values, values + 4);
    // The bitwise OR is zero only if all four values are zero, which for random 32-bit values has
    // a chance of 1 in 2^128.
    check(device.entropy() > 0 && (values[0] | values[1] | values[2] | values[3]) != 0, "random_device");
    // Wall, user and system time in nanoseconds. The wall time prints as 1.50 seconds, and the
    // processor share is (0.5 + 0.25) / 1.5, or 50.0 percent.
    kelvo::timer::cpu_times const times = {1500000000, 500000000, 250000000};
#ifdef KELVO_CONSUMER_WITH_FMT
    // The brackets show that fmt places the library's string inside a larger format.
    check(fmt::format("[{}]", kelvo::timer::format(times, 2, "%w %p")) == "[1.50 50.0]", "kelvo string through fmt");
#else
    check(kelvo::timer::format(times, 2, "%w %p") == "1.50 50.0", "timer::format");
#endif
    if (failures == 0)
        std::printf("consumer: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
