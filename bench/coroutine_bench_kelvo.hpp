// The kelvo side of the coroutine benchmark behind an interface without
// library types: it is built with kelvo's string representation, the
// benchmark itself with Google Benchmark's.
#pragma once

namespace coroutine_bench {

// A coroutine that jumps straight back to whoever resumed it.
class kelvo_ping_pong {
public:
    kelvo_ping_pong();
    ~kelvo_ping_pong();
    kelvo_ping_pong(kelvo_ping_pong const&) = delete;
    kelvo_ping_pong& operator=(kelvo_ping_pong const&) = delete;

    // Into the coroutine and back: two switches.
    void round_trip();

private:
    struct state;
    state* s;
};

// A generator whose body yields forever: each round trip resumes it for the
// next value, with everything a generator does around the switch.
class kelvo_generator_ping_pong {
public:
    kelvo_generator_ping_pong();
    ~kelvo_generator_ping_pong();
    kelvo_generator_ping_pong(kelvo_generator_ping_pong const&) = delete;
    kelvo_generator_ping_pong& operator=(kelvo_generator_ping_pong const&) = delete;

    void round_trip();

private:
    struct state;
    state* s;
};

}  // namespace coroutine_bench
