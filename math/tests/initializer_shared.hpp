// An initialiser instantiated from two sources of one program, to show that
// its work runs once.
#pragma once

#include <kelvo/math/detail/initializer.hpp>

inline int initializer_runs = 0;

template <class T>
struct counting_initializer {
    static void run() { ++initializer_runs; }
    static kelvo::math::detail::load_time_initializer<counting_initializer> const initializer;
    static void force_instantiate() { initializer.force_instantiate(); }
};
template <class T>
kelvo::math::detail::load_time_initializer<counting_initializer<T>> const counting_initializer<T>::initializer;

void use_initializer_from_second_source();
