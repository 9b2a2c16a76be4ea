// A wide string converted to UTF-8 for one platform call: in an inline array
// when it fits, in one worst-case-sized heap array otherwise.
#pragma once

#include "kelvo/talvor/utf.hpp"

#include <cstddef>
#include <cwchar>

namespace kelvo::talvor::detail {

template <std::size_t N>
class utf8_stack_buffer {
public:
    explicit utf8_stack_buffer(wchar_t const* s)
    {
        if (!s)
            return;
        std::size_t const n = std::wcslen(s);
        if (n + 1 <= N && utf::convert_buffer(inline_data, N, s, s + n)) {
            data = inline_data;
            return;
        }
        // No code point takes more than 4 bytes, so this conversion cannot fail.
        data = new char[4 * n + 1];
        utf::convert_buffer(data, 4 * n + 1, s, s + n);
    }
    ~utf8_stack_buffer()
    {
        if (data != inline_data)
            delete[] data;
    }
    utf8_stack_buffer(utf8_stack_buffer const&) = delete;
    utf8_stack_buffer& operator=(utf8_stack_buffer const&) = delete;

    // Null when the source was null.
    char const* c_str() const { return data; }
    bool is_inline() const { return data == inline_data; }

private:
    char inline_data[N];
    char* data = nullptr;
};

}  // namespace kelvo::talvor::detail
