// coroutine_category(): a constant-initialised category object that exists
// before any dynamic initialisation and for the whole process.
#include <kelvo/coroutine/exceptions.hpp>

#include <new>

namespace kelvo {
namespace coroutines {

char const* coroutine_error_category::name() const noexcept { return "coroutine"; }

std::string coroutine_error_category::message(int ev) const
{
    if (ev == static_cast<int>(coroutine_errc::no_valid_result))
        return "Operation not permitted because coroutine has no valid result.";
    return "unspecified coroutine_errc value\n";
}

kelvo::system::error_category const& coroutine_category() noexcept
{
    // A constexpr constructor and a trivial destructor: no guard, no exit handler.
    static coroutine_error_category const cat;
    return cat;
}

namespace {

// Like every deliverable with the error-code facility, this one carries the
// operations of the generic, system and interop categories (weak symbols: a
// process uses one copy), but not their objects. Never called: building the
// categories into storage it does not own makes the compiler emit their
// tables and operations here, whatever the optimiser does elsewhere.
[[gnu::used]] void emit_category_operations(void* generic, void* system, void* interop) noexcept
{
    ::new (generic) kelvo::system::detail::generic_error_category();
    ::new (system) kelvo::system::detail::system_error_category();
    ::new (interop) kelvo::system::detail::interop_error_category();
}

}  // namespace
}  // namespace coroutines
}  // namespace kelvo
