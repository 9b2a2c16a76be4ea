// Optimised functions whose calls return to a later line than the call's.
#pragma once

#include <kelvo/stacktrace/stacktrace.hpp>

#include <cstddef>

namespace call_site_probe {

extern std::size_t const capture_line;
extern std::size_t const collect_line;

// Captures a trace whose entry 0 is the constructor's call, then adds 7 to
// `counter`.
kelvo::stacktrace::stacktrace capture_then_add(int& counter);

// Collects raw addresses into `out`, entry 0 being the collect call, then adds
// their count to `counter`; returns the count.
std::size_t collect_then_add(void const** out, std::size_t capacity, int& counter);

}  // namespace call_site_probe
