// Tour section: a generator that yields Fibonacci numbers from its own
// stack, the stack sizes the system allows, and the coroutine error category.
#include "tour.hpp"

#include <kelvo/coroutine/exceptions.hpp>
#include <kelvo/coroutine/generator.hpp>
#include <kelvo/coroutine/stack_traits.hpp>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

void run(std::ostream& out)
{
    namespace co = kelvo::coroutines;

    // The body runs on a 64 KiB stack with a guard page below it; each
    // yield suspends it there until the loop asks for the next number.
    co::generator<std::uint64_t> fibonacci([](co::generator<std::uint64_t>::yield_type& yield) {
        std::uint64_t a = 0, b = 1;
        for (int i = 0; i < 15; ++i) {
            yield(a);
            std::uint64_t const next = a + b;
            a = b;
            b = next;
        }
    });
    out << "fibonacci:";
    for (std::uint64_t f : fibonacci)
        out << " " << f;
    out << "\n";

    try {
        fibonacci.get();
    } catch (kelvo::system::system_error const& e) {
        out << "a finished generator has no value: " << e.what() << "\n";
    }

    out << "stack_traits: page " << co::stack_traits::page_size() << ", minimum " << co::stack_traits::minimum_size()
        << ", default " << co::stack_traits::default_size() << ", "
        << (co::stack_traits::is_unbounded() ? "no hard limit"
                                             : "hard limit " + std::to_string(co::stack_traits::maximum_size()))
        << "\n";
    out << "category \"" << co::coroutine_category().name()
        << "\", message(2): " << co::coroutine_category().message(2);  // ends with its own line feed
}

tour::section const coroutine_section(80, "coroutine: a Fibonacci generator", run);

}  // namespace
