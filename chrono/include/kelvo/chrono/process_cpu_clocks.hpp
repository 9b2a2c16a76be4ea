// Process clocks read from one call of times(): real time, user and system
// processor time (terminated, waited-for children included), in nanoseconds
// at the resolution of the platform's clock tick.
#pragma once

#include <kelvo/chrono/config.hpp>
#include <kelvo/chrono/duration.hpp>
#include <kelvo/system/error_code.hpp>

#include <cstdint>
#include <limits>
#include <ostream>

namespace kelvo {
namespace chrono {

// The process clocks read times(), which counts in clock ticks (10 ms at
// 100 a second); the user and system times include those of children that
// have terminated and been waited for.

// Real time since an arbitrary point, from times().
class KELVO_CHRONO_DECL process_real_cpu_clock : public detail::nanosecond_clock<process_real_cpu_clock, true> {
public:
    // @{
    // As system_clock::now.
    static time_point now() noexcept;
    static time_point now(system::error_code& ec);
    // @}
};

// The user CPU time of the process.
class KELVO_CHRONO_DECL process_user_cpu_clock : public detail::nanosecond_clock<process_user_cpu_clock, true> {
public:
    // @{
    // As process_real_cpu_clock::now.
    static time_point now() noexcept;
    static time_point now(system::error_code& ec);
    // @}
};

// The system CPU time of the process.
class KELVO_CHRONO_DECL process_system_cpu_clock : public detail::nanosecond_clock<process_system_cpu_clock, true> {
public:
    // @{
    // As process_real_cpu_clock::now.
    static time_point now() noexcept;
    static time_point now(system::error_code& ec);
    // @}
};

// Three nanosecond counts read together, usable as a duration's count:
// arithmetic works on each member, ordering needs all three to agree.
struct process_cpu_triple {
    std::int64_t real = 0;    // nanoseconds of real time
    std::int64_t user = 0;    // nanoseconds of user CPU time
    std::int64_t system = 0;  // nanoseconds of system CPU time

    // Zero in all three.
    constexpr process_cpu_triple() = default;
    // The same count in all three, as durations need for zero(), min() and max().
    constexpr process_cpu_triple(std::int64_t all) : real(all), user(all), system(all) {}
    // Each count of its own.
    constexpr process_cpu_triple(std::int64_t r, std::int64_t u, std::int64_t s) : real(r), user(u), system(s) {}

    // @{
    // Arithmetic, member by member.
    constexpr process_cpu_triple& operator+=(process_cpu_triple const& o)
    {
        real += o.real;
        user += o.user;
        system += o.system;
        return *this;
    }
    constexpr process_cpu_triple& operator-=(process_cpu_triple const& o)
    {
        real -= o.real;
        user -= o.user;
        system -= o.system;
        return *this;
    }
    // Member by member. A plain scalar arrives as three equal members: {10, 4, 2} * 3 is {30, 12,
    // 6}.
    constexpr process_cpu_triple& operator*=(process_cpu_triple const& o)
    {
        real *= o.real;
        user *= o.user;
        system *= o.system;
        return *this;
    }
    // Each member of o must be nonzero. Members truncate separately: {9, 4, 1} / 2 is {4, 2, 0}.
    constexpr process_cpu_triple& operator/=(process_cpu_triple const& o)
    {
        real /= o.real;
        user /= o.user;
        system /= o.system;
        return *this;
    }
    constexpr process_cpu_triple& operator%=(process_cpu_triple const& o)
    {
        real %= o.real;
        user %= o.user;
        system %= o.system;
        return *this;
    }
    // The 1 converts to {1, 1, 1}, so all three members advance by a nanosecond.
    constexpr process_cpu_triple& operator++() { return *this += 1; }
    constexpr process_cpu_triple& operator--() { return *this -= 1; }
    constexpr process_cpu_triple operator++(int)
    {
        process_cpu_triple t = *this;
        ++*this;
        return t;
    }
    constexpr process_cpu_triple operator--(int)
    {
        process_cpu_triple t = *this;
        --*this;
        return t;
    }
    constexpr process_cpu_triple operator-() const { return {-real, -user, -system}; }
    constexpr process_cpu_triple operator+() const { return *this; }

    // The left operand is taken by value and serves as the result. As non-members these operators
    // convert a scalar on either side, so 2 * t works like t * 2.
    friend constexpr process_cpu_triple operator+(process_cpu_triple a, process_cpu_triple const& b) { return a += b; }
    friend constexpr process_cpu_triple operator-(process_cpu_triple a, process_cpu_triple const& b) { return a -= b; }
    friend constexpr process_cpu_triple operator*(process_cpu_triple a, process_cpu_triple const& b) { return a *= b; }
    friend constexpr process_cpu_triple operator/(process_cpu_triple a, process_cpu_triple const& b) { return a /= b; }
    friend constexpr process_cpu_triple operator%(process_cpu_triple a, process_cpu_triple const& b) { return a %= b; }
    // @}

    // @{
    // Equal when all three are.
    friend constexpr bool operator==(process_cpu_triple const& a, process_cpu_triple const& b)
    {
        return a.real == b.real && a.user == b.user && a.system == b.system;
    }
    friend constexpr bool operator!=(process_cpu_triple const& a, process_cpu_triple const& b) { return !(a == b); }
    // @}
    // @{
    // A partial order: a < b when no member of a is larger and one is smaller.
    friend constexpr bool operator<(process_cpu_triple const& a, process_cpu_triple const& b)
    {
        // The a != b term makes it strict: {1, 2, 3} < {1, 3, 3} holds, but {1, 5, 3} and {2, 4,
        // 3} are unordered both ways.
        return a.real <= b.real && a.user <= b.user && a.system <= b.system && a != b;
    }
    friend constexpr bool operator>(process_cpu_triple const& a, process_cpu_triple const& b) { return b < a; }
    friend constexpr bool operator<=(process_cpu_triple const& a, process_cpu_triple const& b)
    {
        // Not written as !(b < a), which would be true for unordered triples.
        return a < b || a == b;
    }
    friend constexpr bool operator>=(process_cpu_triple const& a, process_cpu_triple const& b) { return b <= a; }
    // @}

    // Writes "{real;user;system}".
    friend std::ostream& operator<<(std::ostream& os, process_cpu_triple const& t)
    {
        return os << '{' << t.real << ';' << t.user << ';' << t.system << '}';
    }
};

// Real, user and system time of the process from one times() sample, as a
// process_cpu_triple of nanoseconds.
class KELVO_CHRONO_DECL process_cpu_clock {
public:
    // @{
    // The members of a clock, counting triples of nanoseconds.
    using rep = process_cpu_triple;
    using period = std::nano;
    using duration = chrono::duration<rep, period>;
    using time_point = chrono::time_point<process_cpu_clock>;
    static constexpr bool is_steady = true;
    // @}

    // @{
    // As process_real_cpu_clock::now.
    static time_point now() noexcept;
    static time_point now(system::error_code& ec);
    // @}
};

}  // namespace chrono
}  // namespace kelvo

// A triple with a triple is a triple.
template <>
struct std::common_type<kelvo::chrono::process_cpu_triple, kelvo::chrono::process_cpu_triple> {
    using type = kelvo::chrono::process_cpu_triple;  // process_cpu_triple
};

// zero(), max() and min() of a duration counting triples: all three members
// alike.
template <>
struct std::chrono::duration_values<kelvo::chrono::process_cpu_triple> {
    // @{
    // The zero, largest and lowest triple.
    static constexpr kelvo::chrono::process_cpu_triple zero() { return {}; }
    // The integer converts through the one-argument constructor, setting all three members to the
    // limit.
    static constexpr kelvo::chrono::process_cpu_triple max() { return std::numeric_limits<std::int64_t>::max(); }
    static constexpr kelvo::chrono::process_cpu_triple min() { return std::numeric_limits<std::int64_t>::lowest(); }
    // @}
};
