// Tour section: values from the random device, one at a time, through a
// standard distribution and in bulk, and what a failure looks like.
#include "tour.hpp"

#include <kelvo/random/random_device.hpp>

#include <iomanip>
#include <ostream>
#include <random>
#include <vector>

namespace {

void run(std::ostream& out)
{
    kelvo::random::random_device device;  // "/dev/urandom"
    out << "  three values:";
    for (int i = 0; i < 3; ++i)
        out << " 0x" << std::hex << std::setw(8) << std::setfill('0') << device() << std::dec;
    out << "\n  entropy() = " << device.entropy() << "\n";

    std::uniform_int_distribution<int> die(1, 6);
    out << "  ten dice:";
    for (int i = 0; i < 10; ++i)
        out << ' ' << die(device);
    out << "\n";

    std::vector<unsigned> seed(4);
    device.generate(seed.begin(), seed.end());  // one read() for all four
    std::seed_seq seq(seed.begin(), seed.end());
    std::mt19937 engine(seq);
    out << "  mt19937 seeded from four device values: " << engine() << "\n";

    try {
        kelvo::random::random_device missing("/nonexistent/random");
    } catch (kelvo::system::system_error const& e) {
        out << "  " << e.what() << "\n";
    }
}

tour::section const random_section(40, "random: random_device", run);

}  // namespace
