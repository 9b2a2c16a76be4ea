// The operations chrono_bench measures, each one call into a source of its
// own, kelvo's and the peers' alike, so that none is inlined into the loop.
#pragma once

#include <cstddef>
#include <cstdint>

namespace chrono_bench {

// One reading each, as a nanosecond count (the triple summed).
std::int64_t kelvo_system_now();
std::int64_t kelvo_steady_now();
std::int64_t kelvo_thread_now();
std::int64_t kelvo_process_real_now();
std::int64_t kelvo_process_user_now();
std::int64_t kelvo_process_system_now();
std::int64_t kelvo_process_cpu_now();
std::int64_t kelvo_steady_now_ec();  // the reporting form

std::int64_t std_system_now();
std::int64_t std_steady_now();
std::int64_t gettime_realtime();
std::int64_t gettime_monotonic();
std::int64_t gettime_thread();
std::int64_t times_real();  // times() and the tick factor, as the process clocks do
std::int64_t times_all();

// Over n values: how many codes (value, system category) are failures.
int kelvo_construct(int const* values, std::size_t n);
int std_construct(int const* values, std::size_t n);
// Over n pairs: how many codes (a, system) match the condition (b, generic).
int kelvo_equivalent(int const* a, int const* b, std::size_t n);
int std_equivalent(int const* a, int const* b, std::size_t n);

}  // namespace chrono_bench
