// The coroutine error category and its values. The category object lives in
// kelvo_coroutine, once per string interface; the two compare equal.
#pragma once

#include <kelvo/coroutine/config.hpp>
#include <kelvo/system/error_code.hpp>
#include <kelvo/system/system_error.hpp>
#include <kelvo/throw_exception.hpp>

#include <cstdint>
#include <string>
#include <type_traits>

namespace kelvo {
namespace coroutines {

// The errors of the coroutine category.
enum class coroutine_errc {
    // A finished generator was asked for a value.
    no_valid_result = 1,
};

namespace detail {

// Both string interfaces have a coroutine_error_category object; the
// identifier makes them equal, so a code converted through std::error_code
// from one interface compares equal to the other's own.
constexpr std::uint64_t coroutine_category_id = 0x6B656C766F636F72u;  // "kelvocor"

}  // namespace detail
}  // namespace coroutines
}  // namespace kelvo

KELVO_STRING_NAMESPACE_BEGIN(kelvo::coroutines)

// The category of coroutine_errc, named "coroutine".
class KELVO_COROUTINE_DECL coroutine_error_category : public kelvo::system::error_category {
public:
    // Constant-initialised, with the identifier both string interfaces share.
    constexpr coroutine_error_category() noexcept : error_category(detail::coroutine_category_id) {}
    using kelvo::system::error_category::message;
    // "coroutine".
    char const* name() const noexcept override;
    // The message of a coroutine_errc value.
    std::string message(int ev) const override;
};

// The one coroutine_error_category object; every call returns the same.
KELVO_COROUTINE_DECL kelvo::system::error_category const& coroutine_category() noexcept;

// @{
// The code and the condition of e in the coroutine category.
inline kelvo::system::error_code make_error_code(coroutine_errc e) noexcept
{
    return kelvo::system::error_code(static_cast<int>(e), coroutine_category());
}

inline kelvo::system::error_condition make_error_condition(coroutine_errc e) noexcept
{
    return kelvo::system::error_condition(static_cast<int>(e), coroutine_category());
}
// @}

KELVO_STRING_NAMESPACE_END

namespace kelvo {
namespace system {
template <>
struct is_error_code_enum<coroutines::coroutine_errc> : std::true_type {};
}  // namespace system
}  // namespace kelvo
