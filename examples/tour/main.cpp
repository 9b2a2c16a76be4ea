// kelvo's tour: every library at work, one short section each.
#include "tour.hpp"

#include <algorithm>
#include <iostream>
#include <vector>

namespace tour {
namespace {

// Collects the sections that static objects in the other tour files register before main starts,
// then sorts them by number and runs each on standard output.
struct entry {
    int order;
    char const* title;
    void (*run)(std::ostream&);
};

std::vector<entry>& sections()
{
    // A function-local static is built on first use, so a section constructed early in another
    // file still finds a live vector.
    static std::vector<entry> all;
    return all;
}

}  // namespace

section::section(int order, char const* title, void (*run)(std::ostream&))
{
    sections().push_back({order, title, run});
}

}  // namespace tour

int main()
{
    auto& all = tour::sections();
    // Registration order across files is unspecified, hence the sort; equal numbers keep their
    // registration order.
    std::stable_sort(all.begin(), all.end(), [](auto const& a, auto const& b) { return a.order < b.order; });
    std::cout << "kelvo tour: " << all.size() << " sections\n";
    for (auto const& s : all) {
        std::cout << "\n== " << s.title << " ==\n";
        s.run(std::cout);
    }
    return 0;
}
