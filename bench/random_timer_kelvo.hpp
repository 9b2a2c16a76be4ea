// String-free access to kelvo_random and kelvo_timer for the benchmark, so
// that it measures either string interface of the libraries.
#pragma once

#include <cstddef>
#include <cstdint>

namespace random_timer_kelvo {

// kelvo::random::random_device on its default device, "/dev/urandom".
class device {
public:
    device();
    ~device();
    device(device const&) = delete;
    device& operator=(device const&) = delete;

    std::uint32_t draw();
    void fill(std::uint32_t* out, std::size_t count);

private:
    void* impl;
};

struct times {
    std::int64_t wall, user, system;
};

// A running kelvo::timer::cpu_timer.
class timer {
public:
    timer();
    ~timer();
    timer(timer const&) = delete;
    timer& operator=(timer const&) = delete;

    times elapsed() const;

private:
    void* impl;
};

// kelvo::timer::format(t) with the default format, copied into out; returns
// the number of characters copied.
std::size_t format(times const& t, char* out, std::size_t size);

}  // namespace random_timer_kelvo
