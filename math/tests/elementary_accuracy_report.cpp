// The accuracy report of the elementary functions: errors in ulps against
// MPFR for kelvo and the platform libm on the same arguments, one row per
// function and precision. Built with the tests, run by hand.
#include "elementary_accuracy.hpp"

#include <kelvo_testing/accuracy_report.hpp>

#include <cstdlib>
#include <iostream>

using namespace elementary_accuracy;

namespace {

template <class T>
void rows(char const* precision, std::size_t n)
{
    for (auto const& f : unary_functions<T>()) {
        auto const m = measure(f, n);
        kelvo_testing::print_accuracy_row(std::cout, m.name, precision, m.kelvo, m.platform);
    }
    auto const m = measure_hypot<T>(n);
    kelvo_testing::print_accuracy_row(std::cout, m.name, precision, m.kelvo, m.platform);
}

}  // namespace

// Optional argument: the number of arguments per function and precision.
int main(int argc, char** argv)
{
    std::size_t const n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
    kelvo_testing::print_accuracy_header(std::cout);
    rows<float>("float", n);
    rows<double>("double", n);
    rows<long double>("long double", n);
}
