// The benchmark body of the context-switch round trips: one round trip per
// iteration, with the time of one switch shown beside it.
#pragma once

#include <benchmark/benchmark.h>

template <class RoundTrip>
void round_trips(benchmark::State& state)
{
    RoundTrip r;
    for (auto _ : state)
        r.round_trip();
    // Two switches per round trip; shown as the time of one.
    state.counters["per_switch"] =
        benchmark::Counter(2.0 * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
