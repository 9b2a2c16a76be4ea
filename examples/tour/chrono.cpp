// Tour section: the clocks (wall time as a date, steady and thread time, the
// process clocks) and how failures read as error codes and system_error.
#include "tour.hpp"

#include <kelvo/chrono/chrono.hpp>
#include <kelvo/system/system_error.hpp>
#include <kelvo/throw_exception.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <exception>
#include <ostream>

namespace {

namespace kc = kelvo::chrono;
namespace ks = kelvo::system;

// Prints readings of the clocks, then the forms an error code can take, then an exception raised
// from a failed open. The parts run in sequence and share only the output stream. Two of the steps
// fail on purpose or start from a failed code, to show what a caller sees.
void run(std::ostream& out)
{
    out << "clocks:\n";
    auto const now = kc::system_clock::now();
    std::time_t const seconds = kc::system_clock::to_time_t(now);
    std::tm utc;
    // gmtime_r fills the caller's own tm instead of a shared static one. The time_t counts whole
    // seconds, so the fraction shows only in the nanosecond count printed after the date.
    gmtime_r(&seconds, &utc);
    char date[64];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", &utc);
    out << "  system_clock: " << date << " (" << now.time_since_epoch().count() << " ns since 1970)\n";

    auto const steady0 = kc::steady_clock::now();
    auto const thread0 = kc::thread_clock::now();
    // Being volatile, x must really be read and written on each pass, so the compiler cannot drop
    // the loop being timed.
    double volatile x = 1;
    for (int i = 0; i < 2000000; ++i)
        x = x * 1.0000001;
    auto const steady_spent = kc::duration_cast<kc::microseconds>(kc::steady_clock::now() - steady0);
    // Thread time leaves out periods when this thread was not running, so it can fall below the
    // steady time on a busy machine.
    auto const thread_spent = kc::duration_cast<kc::microseconds>(kc::thread_clock::now() - thread0);
    out << "  two million multiplications: steady_clock " << steady_spent.count() << " us, thread_clock "
        << thread_spent.count() << " us of this thread's processor time\n";

    // Starts as a failure, so that "cleared" in the output can only come from the reading.
    ks::error_code ec(EIO, ks::system_category());
    auto const cpu = kc::process_cpu_clock::now(ec).time_since_epoch().count();
    out << "  process_cpu_clock (real;user;system ns): " << cpu
        << ", code after the reading: " << (ec.failed() ? "failed" : "cleared") << "\n";

    out << "error codes:\n";
    ks::error_code const plain(ENOENT, ks::system_category());
    out << "  what(): " << plain.what() << "\n";
    ks::error_code const located(ENOENT, ks::system_category(), KELVO_SYSTEM_CURRENT_LOCATION);
    out << "  with a location: " << located.what() << "\n";
    std::error_code const as_std = plain;
    // The comparison with std::errc goes through the category, which relates its own value to the
    // portable condition.
    out << "  as std::error_code: " << as_std.category().name() << ":" << as_std.value()
        << ", == std::errc::no_such_file_or_directory: " << (as_std == std::errc::no_such_file_or_directory) << "\n";

    out << "system_error:\n";
    char const* const path = "/nonexistent/kelvo-tour";
    try {
        int const fd = ::open(path, O_RDONLY);
        // errno keeps the reason only until a later call changes it, so the exception is built
        // straight after open.
        if (fd < 0)
            kelvo::throw_exception(ks::system_error(errno, ks::system_category(), "open /nonexistent/kelvo-tour"));
        ::close(fd);
    } catch (std::exception const& e) {
        out << "  caught: " << e.what() << "\n";
    }
    // Clocks throw instead of storing when handed the sentinel.
    auto const t = kc::steady_clock::now(kelvo::throwing_code());
    out << "  steady_clock::now(kelvo::throwing_code()) = " << t.time_since_epoch().count()
        << " ns (it throws only if the clock fails)\n";
}

// Constructing this object during static initialization hands run to the tour, with 20 as its
// place in the order; nothing in this file calls run directly.
tour::section const chrono_section(20, "system and chrono: clocks, error codes, system_error", run);

}  // namespace
