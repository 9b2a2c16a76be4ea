// widen and narrow: whole strings between UTF-8 and wide characters, with the
// library's replacement policy (invalid input becomes U+FFFD, never an error).
#pragma once

#include "kelvo/talvor/utf.hpp"

#include <cstring>
#include <cwchar>
#include <string>

namespace kelvo::talvor {

namespace detail {

// Sized for the worst case, so the conversion cannot fail: each byte gives at
// most one wide character, each wide character at most four bytes.
template <class CharOut, class CharIn>
std::basic_string<CharOut> convert_string(CharIn const* begin, CharIn const* end)
{
    std::size_t const n = static_cast<std::size_t>(end - begin);
    std::size_t const per_char = sizeof(CharOut) == 1 ? 4 : 1;
    std::basic_string<CharOut> out(per_char * n + 1, CharOut());
    CharOut* const stop = utf::detail::convert_into(&out[0], out.size(), begin, end);
    out.resize(static_cast<std::size_t>(stop - out.data()));
    return out;
}

}  // namespace detail

// @{
// UTF-8 as wide characters: malformed input becomes U+FFFD.
inline std::wstring widen(char const* s, std::size_t n)
{
    return detail::convert_string<wchar_t>(s, s + n);
}
inline std::wstring widen(char const* s)
{
    return widen(s, std::strlen(s));
}
inline std::wstring widen(std::string const& s)
{
    return widen(s.data(), s.size());
}
// @}

// @{
// Wide characters as UTF-8: a value that is no code point becomes U+FFFD.
inline std::string narrow(wchar_t const* s, std::size_t n)
{
    return detail::convert_string<char>(s, s + n);
}
inline std::string narrow(wchar_t const* s)
{
    return narrow(s, std::wcslen(s));
}
inline std::string narrow(std::wstring const& s)
{
    return narrow(s.data(), s.size());
}
// @}

}  // namespace kelvo::talvor
