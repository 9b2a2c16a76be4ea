// Tour section: a producer hands items to a consumer one at a time through
// kelvo::atomics::wait and notify_one on a std::atomic, and times the round trip.
#include "tour.hpp"

#include <kelvo/atomic/wait.hpp>

#include <atomic>
#include <chrono>
#include <ostream>
#include <thread>

namespace {

void run(std::ostream& out)
{
    // slot holds the item on offer, 0 when the consumer has taken it.
    std::atomic<int> slot{0};
    constexpr int items = 20000;
    long long sum = 0;
    std::thread consumer([&] {
        for (int taken = 0; taken < items; ++taken) {
            kelvo::atomics::wait(slot, 0);  // sleeps until something is on offer
            sum += slot.load();
            slot.store(0);
            kelvo::atomics::notify_one(slot);
        }
    });
    auto const start = std::chrono::steady_clock::now();
    for (int item = 1; item <= items; ++item) {
        slot.store(item);
        kelvo::atomics::notify_one(slot);
        for (int seen = slot.load(); seen != 0; seen = slot.load())
            kelvo::atomics::wait(slot, seen);  // until the consumer has taken it
    }
    auto const elapsed = std::chrono::steady_clock::now() - start;
    consumer.join();
    double const round_trip_ns = std::chrono::duration<double, std::nano>(elapsed).count() / items;
    out << "  handed over " << items << " items, consumer's sum " << sum << " (expected "
        << (long long)items * (items + 1) / 2 << ")\n";
    out << "  round trip producer -> consumer -> producer: " << round_trip_ns << " ns\n";
    out << "  notify_one with nobody waiting makes no system call; waits share 256 pool slots\n";
}

tour::section const atomic_section(60, "atomic: producer/consumer hand-off with wait and notify_one", run);

}  // namespace
