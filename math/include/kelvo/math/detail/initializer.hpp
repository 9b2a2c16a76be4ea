// Load-time initialisers. An initialiser is the static data member
// `initializer` of a class template. Such a member has a guard byte, so when
// several sources of one library instantiate the same template only the first
// construction does the work; with hidden visibility each library has its own.
#pragma once

namespace kelvo::math::detail {

// Runs Owner::run() once when the library loads.
template <class Owner>
struct load_time_initializer {
    load_time_initializer() { Owner::run(); }
    // Referencing the member from a function's path makes sure it is
    // instantiated, and so constructed at load, in every library using it.
    void force_instantiate() const noexcept {}
};

}  // namespace kelvo::math::detail

// An initialiser class template declares, after its run() function,
//
//     static load_time_initializer<expm1_initializer> const initializer;
//     static void force_instantiate() { initializer.force_instantiate(); }
//
// and defines the member out of line for every instantiation:
//
//     template <class T, class Policy, class Tag>
//     const load_time_initializer<expm1_initializer<T, Policy, Tag>>
//         expm1_initializer<T, Policy, Tag>::initializer;
//
// The function it serves calls force_instantiate() on its path.
