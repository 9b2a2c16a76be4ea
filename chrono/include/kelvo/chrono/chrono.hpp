// All clocks of kelvo_chrono.
#pragma once

#include <kelvo/chrono/duration.hpp>
#include <kelvo/chrono/process_cpu_clocks.hpp>
#include <kelvo/chrono/system_clocks.hpp>
#include <kelvo/chrono/thread_clock.hpp>
