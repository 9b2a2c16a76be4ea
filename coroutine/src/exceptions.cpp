// coroutine_category(): a constant-initialised category object that exists
// before any dynamic initialisation and for the whole process.
#include <kelvo/coroutine/exceptions.hpp>
// The operations of the generic, system and interop categories travel with
// ours, as in every deliverable with the error-code facility; their
// singletons do not.
#include <kelvo/system/detail/emit_categories.hpp>

KELVO_STRING_NAMESPACE_BEGIN(kelvo::coroutines)

char const* coroutine_error_category::name() const noexcept
{
    return "coroutine";
}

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

KELVO_STRING_NAMESPACE_END
