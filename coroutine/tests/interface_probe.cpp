// One module per string interface, each converting its own codes to and from
// std::error_code, for a test that passes codes from one to the other.
#include <kelvo/coroutine/exceptions.hpp>
#include <kelvo/system/error_code.hpp>
#include <kelvo/system/system_error.hpp>
#include <kelvo/throw_exception.hpp>

#include <cstddef>
#include <cstdio>
#include <string>
#include <system_error>

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A category of the module's own, with the same identifier in both.
class probe_category : public kelvo::system::error_category {
public:
    constexpr probe_category() noexcept : error_category(0x70726F6265636174u) {}
    char const* name() const noexcept override { return "probe"; }
    std::string message(int ev) const override { return "probe message " + std::to_string(ev); }
};

probe_category const g_probe_category;

kelvo::system::error_category const& category(int which)
{
    switch (which) {
    case 0:
        return kelvo::system::generic_category();
    case 1:
        return kelvo::system::system_category();
    case 2:
        return kelvo::system::detail::interop_category();
    case 3:
        return kelvo::coroutines::coroutine_category();
    default:
        return g_probe_category;
    }
}

}  // namespace

// The module's own code (value, category `which`) as a standard code.
PROBE_EXPORT void interface_probe_code(int which, int value, std::error_code* out)
{
    *out = kelvo::system::error_code(value, category(which));
}

// Whether `code`, made a code of this module, equals its own (value, `which`).
PROBE_EXPORT bool interface_probe_equals(std::error_code const* code, int which, int value)
{
    return kelvo::system::error_code(*code) == kelvo::system::error_code(value, category(which));
}

// The what() of `code` made a code of this module.
PROBE_EXPORT void interface_probe_what(std::error_code const* code, char* buffer, std::size_t size)
{
    std::snprintf(buffer, size, "%s", kelvo::system::error_code(*code).what().c_str());
}

// Throws the module's system_error for its own code.
PROBE_EXPORT void interface_probe_throw(int which, int value)
{
    kelvo::throw_exception(kelvo::system::system_error(value, category(which), "probe"));
}
