// Tour section: the CPU timer timing this section's own work, a paused
// stretch left out with stop() and resume(), and the report format language.
#include "tour.hpp"

#include <kelvo/timer/timer.hpp>

#include <chrono>
#include <cmath>
#include <ostream>
#include <thread>

namespace {

// Times harmonic sums as the workload, with scoped timers nested in blocks and one timer stopped
// and resumed by hand, then formats a fixed sample whose output can be checked by eye. The sums
// are printed, so the work cannot be optimized away.
double harmonic(long terms)
{
    double sum = 0;
    // Adds the smallest terms first, so that they are not rounded away against a large running
    // sum.
    for (long k = terms; k > 0; --k)
        sum += 1.0 / double(k);
    return sum;
}

void run(std::ostream& out)
{
    using namespace kelvo::timer;
    {
        auto_cpu_timer whole(out, 3, "  the whole section took %ws wall, %ts CPU\n");
        {
            auto_cpu_timer sum(out, 3, "  summing took %ws wall, %us user + %ss system (%p% busy)\n");
            // The difference tends to Euler's constant, about 0.5772, which makes a wrong sum easy
            // to spot.
            out << "  H(20000000) - ln(20000000) = " << harmonic(20000000) - std::log(20000000.0) << "\n";
        }

        cpu_timer t;
        double const first = harmonic(10000000);
        t.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // not counted
        t.resume();
        double const second = harmonic(10000000);
        t.stop();
        out << "  two sums (" << first + second << ") around a 50 ms pause took" << t.format(3, " %ws wall, %ts CPU")
            << "\n";
    }

    cpu_times const sample{1500000000, 1200000000, 300000000};
    out << "  format of wall 1.5 s, user 1.2 s, system 0.3 s:\n ";
    out << format(sample, 6);
    // CPU time is 1.2 + 0.3 = 1.5 s, equal to the wall time, so %p comes to 100 percent.
    out << "  with two places and a format of its own: " << format(sample, 2, "[%t of %w s = %p%]") << "\n";
}

tour::section const timer_section(30, "timer: cpu_timer and auto_cpu_timer", run);

}  // namespace
