// Accuracy report: max and mean ulp error of erf, erfc, tgamma and lgamma in
// each precision beside the platform libm's on the same arguments. Too slow
// for the default test run; run by hand (--intervals adds one row per interval).
#include "erf_gamma_accuracy.hpp"

#include <kelvo_testing/accuracy_report.hpp>

#include <cstdlib>
#include <cstring>
#include <iostream>

using namespace erf_gamma_accuracy;

namespace {

template <class T>
void report(std::ostream& os, std::size_t per_interval, bool by_interval)
{
    for (function f : {function::erf, function::erfc, function::tgamma, function::lgamma}) {
        kelvo_testing::error_stats kelvo_total, platform_total;
        for (interval const& i : plan<T>()) {
            if (i.f != f)
                continue;
            auto const kelvo = measure<T>(i, per_interval, [&](T x) { return call(f, x); });
            auto const platform = measure<T>(i, per_interval, [&](T x) { return call(f, x, true); });
            if (by_interval) {
                std::string const label = std::string(name(f)) + " " + i.label + (i.absolute ? " (abs)" : "");
                kelvo_testing::print_accuracy_row(os, label.c_str(), erf_gamma<T>::name, kelvo, platform);
            }
            // Pool the intervals: the table's mean is over every argument.
            kelvo_total.count += kelvo.count;
            kelvo_total.sum += kelvo.sum;
            kelvo_total.max = std::max(kelvo_total.max, kelvo.max);
            platform_total.count += platform.count;
            platform_total.sum += platform.sum;
            platform_total.max = std::max(platform_total.max, platform.max);
        }
        if (!by_interval)
            kelvo_testing::print_accuracy_row(os, name(f), erf_gamma<T>::name, kelvo_total, platform_total);
    }
}

}  // namespace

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
