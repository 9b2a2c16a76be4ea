// The accuracy report: max and mean error against MPFR of every measured
// function in each precision, beside the platform libm's on the same
// arguments. Too slow for the test run; built with the tests, run by hand.
#include "accuracy.hpp"

#include <kelvo_testing/accuracy_report.hpp>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

using namespace accuracy;

namespace {

template <class T>
void report(std::ostream& os, std::size_t per_interval, bool by_interval)
{
    for (function f : functions_in_plan_order()) {
        kelvo_testing::error_stats kelvo_total, platform_total;
        for (interval const& i : plan_for<T>()) {
            if (i.f != f)
                continue;
            auto const kelvo = measure<T>(i, per_interval, false);
            auto const platform = measure<T>(i, per_interval, true);
            if (by_interval) {
                bool const absolute = i.measure == error_measure::absolute_below_one;
                std::string const label = std::string(name(f)) + " " + i.label + (absolute ? " (abs)" : "");
                kelvo_testing::print_accuracy_row(os, label.c_str(), precision<T>::name, kelvo, platform);
            }
            pool(kelvo_total, kelvo);
            pool(platform_total, platform);
        }
        if (!by_interval)
            kelvo_testing::print_accuracy_row(os, name(f), precision<T>::name, kelvo_total, platform_total);
    }
}

}  // namespace

// Arguments: the number of arguments per interval (default 4000), and
// --intervals for one row per interval instead of one per function.
int main(int argc, char** argv)
{
    bool by_interval = false;
    std::size_t per_interval = 4000;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--intervals") == 0)
            by_interval = true;
        else
            per_interval = std::strtoul(argv[a], nullptr, 10);
    }
    kelvo_testing::print_accuracy_header(std::cout);
    report<float>(std::cout, per_interval, by_interval);
    report<double>(std::cout, per_interval, by_interval);
    report<long double>(std::cout, per_interval, by_interval);
}
