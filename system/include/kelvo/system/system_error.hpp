// The exception that carries an error code; its message is composed once, at
// construction, so what() never fails.
#pragma once

#include <kelvo/system/config.hpp>
#include <kelvo/system/error_code.hpp>

#include <stdexcept>
#include <string>

KELVO_STRING_NAMESPACE_BEGIN(kelvo::system)

// An operating-system failure as an exception: the error code and a message
// naming the operation. Thrown through throw_exception.
class KELVO_SYSTEM_DECL system_error : public std::runtime_error {
public:
    // @{
    // The code, of a value and a category or whole, and the message
    // "<prefix>: <code's what()>", or the code's what() alone.
    KELVO_SYSTEM_EXPORTED_INLINE system_error(int ev, error_category const& cat, char const* prefix)
        : system_error(error_code(ev, cat), prefix)
    {}
    KELVO_SYSTEM_EXPORTED_INLINE system_error(int ev, error_category const& cat, std::string const& prefix)
        : system_error(error_code(ev, cat), prefix)
    {}
    system_error(int ev, error_category const& cat) : system_error(error_code(ev, cat)) {}
    explicit system_error(error_code const& ec) : std::runtime_error(ec.what()), code_(ec) {}
    system_error(error_code const& ec, char const* prefix) : system_error(ec, prefix_text(prefix)) {}
    system_error(error_code const& ec, std::string const& prefix)
        : std::runtime_error(prefix + ": " + ec.what()), code_(ec)
    {}
    // @}

    KELVO_SYSTEM_DECL ~system_error() noexcept override {}

    // The code the exception was made with.
    error_code code() const noexcept { return code_; }

private:
    // A null prefix is the caller's error, reported as the string would
    // report it, but without the string's undefined pointer arithmetic.
    static std::string prefix_text(char const* prefix)
    {
        if (!prefix)
            throw std::logic_error("system_error: null prefix");
        return prefix;
    }

    error_code code_;
};

KELVO_STRING_NAMESPACE_END
