// kelvo::random::random_device: non-deterministic 32-bit values read from an
// operating-system random device, kept open for the object's life. Every
// failure is thrown as kelvo::system::system_error; the token is a std::string.
#pragma once

// The token is a std::string and every call may throw system_error, so the
// whole library exists once per string interface.
#include <kelvo/random/config.hpp>
#include <kelvo/string_abi.hpp>
#include <kelvo/system/system_error.hpp>  // what every failure throws

#include <cstddef>
#include <string>
#include <type_traits>

KELVO_STRING_NAMESPACE_BEGIN(kelvo::random)

// A uniform random bit generator: every 32-bit pattern can occur. Concurrent
// calls on one object read one shared descriptor; each assembles its own value.
class random_device {
public:
    // @{
    // A uniform random bit generator over every value of result_type.
    typedef unsigned int result_type;
    KELVO_RANDOM_DECL static bool const has_fixed_range = false;

    static constexpr result_type min() noexcept { return 0; }
    static constexpr result_type max() noexcept { return ~result_type(0); }
    // @}

    // Opens "/dev/urandom".
    KELVO_RANDOM_DECL random_device();
    // Opens token as the device path; any readable file will do.
    KELVO_RANDOM_DECL explicit random_device(std::string const& token);
    KELVO_RANDOM_DECL ~random_device();

    random_device(random_device const&) = delete;
    random_device& operator=(random_device const&) = delete;

    // One value: four bytes in host byte order, one read() when the device
    // delivers them at once; short reads are continued.
    KELVO_RANDOM_DECL result_type operator()();

    // Always 10.0, whatever the device.
    KELVO_RANDOM_DECL double entropy() const noexcept;

    // Fills [first, last) with values, reading many of them per read().
    template <class ForwardIterator>
    void generate(ForwardIterator first, ForwardIterator last)
    {
        if constexpr (std::is_same<ForwardIterator, result_type*>::value) {
            fill(first, std::size_t(last - first));
        } else {
            result_type chunk[64];
            while (first != last) {
                ForwardIterator end = first;
                std::size_t n = 0;
                for (; end != last && n < 64; ++end)
                    ++n;
                fill(chunk, n);
                for (std::size_t i = 0; i < n; ++i, ++first)
                    *first = chunk[i];
            }
        }
    }

private:
    // count values into out, short reads continued; a failure can leave the
    // values before it written.
    KELVO_RANDOM_DECL void fill(result_type* out, std::size_t count);

    class impl;
    impl* pimpl;
};

KELVO_STRING_NAMESPACE_END
