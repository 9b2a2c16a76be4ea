// The coroutine error category and its values. The category object lives in
// kelvo_coroutine; with identifier 0 it equals only itself.
#pragma once

#include <kelvo/coroutine/config.hpp>
#include <kelvo/system/error_code.hpp>
#include <kelvo/system/system_error.hpp>
#include <kelvo/throw_exception.hpp>

#include <string>
#include <type_traits>

namespace kelvo {
namespace coroutines {
KELVO_STRING_ABI_BEGIN

// The errors of the coroutine category.
enum class coroutine_errc {
    // A finished generator was asked for a value.
    no_valid_result = 1,
};

// The category of coroutine_errc, named "coroutine".
class KELVO_COROUTINE_DECL coroutine_error_category : public kelvo::system::error_category {
public:
    constexpr coroutine_error_category() noexcept = default;
    using kelvo::system::error_category::message;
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

namespace detail {

[[noreturn]] inline void throw_no_valid_result()
{
    kelvo::throw_exception(kelvo::system::system_error(make_error_code(coroutine_errc::no_valid_result)));
}

}  // namespace detail
KELVO_STRING_ABI_END
}  // namespace coroutines

namespace system {
template <>
struct is_error_code_enum<coroutines::coroutine_errc> : std::true_type {};
}  // namespace system
}  // namespace kelvo
