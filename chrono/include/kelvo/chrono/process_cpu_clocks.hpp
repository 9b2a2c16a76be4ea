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

class KELVO_CHRONO_DECL process_real_cpu_clock : public detail::nanosecond_clock<process_real_cpu_clock, true> {
public:
    static time_point now() noexcept;
    static time_point now(system::error_code& ec);
};

class KELVO_CHRONO_DECL process_user_cpu_clock : public detail::nanosecond_clock<process_user_cpu_clock, true> {
public:
    static time_point now() noexcept;
    static time_point now(system::error_code& ec);
};

class KELVO_CHRONO_DECL process_system_cpu_clock : public detail::nanosecond_clock<process_system_cpu_clock, true> {
public:
    static time_point now() noexcept;
    static time_point now(system::error_code& ec);
};

// Three nanosecond counts read together, usable as a duration's count:
// arithmetic works on each member, ordering needs all three to agree.
struct process_cpu_triple {
    std::int64_t real = 0;
    std::int64_t user = 0;
    std::int64_t system = 0;

    constexpr process_cpu_triple() = default;
    // The same count in all three, as durations need for zero(), min() and max().
    constexpr process_cpu_triple(std::int64_t all) : real(all), user(all), system(all) {}
    constexpr process_cpu_triple(std::int64_t r, std::int64_t u, std::int64_t s) : real(r), user(u), system(s) {}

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
    constexpr process_cpu_triple& operator*=(process_cpu_triple const& o)
    {
        real *= o.real;
        user *= o.user;
        system *= o.system;
        return *this;
    }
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

    friend constexpr process_cpu_triple operator+(process_cpu_triple a, process_cpu_triple const& b) { return a += b; }
    friend constexpr process_cpu_triple operator-(process_cpu_triple a, process_cpu_triple const& b) { return a -= b; }
    friend constexpr process_cpu_triple operator*(process_cpu_triple a, process_cpu_triple const& b) { return a *= b; }
    friend constexpr process_cpu_triple operator/(process_cpu_triple a, process_cpu_triple const& b) { return a /= b; }
    friend constexpr process_cpu_triple operator%(process_cpu_triple a, process_cpu_triple const& b) { return a %= b; }

    friend constexpr bool operator==(process_cpu_triple const& a, process_cpu_triple const& b)
    {
        return a.real == b.real && a.user == b.user && a.system == b.system;
    }
    friend constexpr bool operator!=(process_cpu_triple const& a, process_cpu_triple const& b) { return !(a == b); }
    // A partial order: a < b when no member of a is larger and one is smaller.
    friend constexpr bool operator<(process_cpu_triple const& a, process_cpu_triple const& b)
    {
        return a.real <= b.real && a.user <= b.user && a.system <= b.system && a != b;
    }
    friend constexpr bool operator>(process_cpu_triple const& a, process_cpu_triple const& b) { return b < a; }
    friend constexpr bool operator<=(process_cpu_triple const& a, process_cpu_triple const& b)
    {
        return a < b || a == b;
    }
    friend constexpr bool operator>=(process_cpu_triple const& a, process_cpu_triple const& b) { return b <= a; }

    friend std::ostream& operator<<(std::ostream& os, process_cpu_triple const& t)
    {
        return os << '{' << t.real << ';' << t.user << ';' << t.system << '}';
    }
};

class KELVO_CHRONO_DECL process_cpu_clock {
public:
    using rep = process_cpu_triple;
    using period = std::nano;
    using duration = chrono::duration<rep, period>;
    using time_point = chrono::time_point<process_cpu_clock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept;
    static time_point now(system::error_code& ec);
};

}  // namespace chrono
}  // namespace kelvo

template <>
struct std::common_type<kelvo::chrono::process_cpu_triple, kelvo::chrono::process_cpu_triple> {
    using type = kelvo::chrono::process_cpu_triple;
};

template <>
struct std::chrono::duration_values<kelvo::chrono::process_cpu_triple> {
    static constexpr kelvo::chrono::process_cpu_triple zero() { return {}; }
    static constexpr kelvo::chrono::process_cpu_triple max() { return std::numeric_limits<std::int64_t>::max(); }
    static constexpr kelvo::chrono::process_cpu_triple min() { return std::numeric_limits<std::int64_t>::lowest(); }
};
