// Durations and time points of kelvo's clocks, header-level. They follow the
// standard library's rules for conversion and arithmetic, and convert to and
// from std::chrono durations of the same representation.
#pragma once

#include <kelvo/chrono/config.hpp>

#include <chrono>
#include <cstdint>
#include <ratio>
#include <type_traits>

namespace kelvo {
namespace chrono {

template <class Rep, class Period = std::ratio<1>>
class duration;

// The default Duration may be given only once, so the definition below leaves it out.
// nanosecond_clock spells nanoseconds out instead of using it, because Clock is still incomplete
// while its base class is instantiated.
template <class Clock, class Duration = typename Clock::duration>
class time_point;

namespace detail {

// True for kelvo durations alone; a std::chrono::duration counts as false here and is handled by
// its own constructor and conversion operator.
template <class T>
struct is_duration : std::false_type {};
template <class Rep, class Period>
struct is_duration<duration<Rep, Period>> : std::true_type {};

// Lossless conversion from Rep2/Period2 into Rep/Period, as the standard
// library defines it: floating targets take anything, integral ones only
// whole multiples.
template <class Rep, class Period, class Rep2, class Period2>
constexpr bool lossless = std::chrono::treat_as_floating_point<Rep>::value ||
                          (std::ratio_divide<Period2, Period>::den == 1 &&
                           !std::chrono::treat_as_floating_point<Rep2>::value);

// The bridge type: same rep and same period, so a count moves across unchanged and only the std
// cast does any scaling.
template <class Rep, class Period>
using std_duration = std::chrono::duration<Rep, Period>;

}  // namespace detail

// The duration d as ToDuration, truncated toward zero, as std::chrono::duration_cast.
template <class ToDuration, class Rep, class Period>
constexpr std::enable_if_t<detail::is_duration<ToDuration>::value, ToDuration> duration_cast(
    duration<Rep, Period> const& d)
{
    using to_std = detail::std_duration<typename ToDuration::rep, typename ToDuration::period>;
    return ToDuration(std::chrono::duration_cast<to_std>(detail::std_duration<Rep, Period>(d.count())).count());
}

// A count of ticks of Period seconds held in Rep, as std::chrono::duration:
// it converts implicitly to the std::chrono::duration of the same Rep and
// Period, and from any std::chrono::duration the standard would convert.
template <class Rep, class Period>
class duration {
    // Catches a duration passed where a count type belongs, such as duration<seconds>, at the
    // class instead of deep inside the arithmetic.
    static_assert(!detail::is_duration<Rep>::value, "a duration cannot count durations");

public:
    using rep = Rep;                       // the type of the count
    using period = typename Period::type;  // seconds per tick, a std::ratio

    // @{
    // As std::chrono::duration's: a count, or a duration of ours or of the
    // standard library that converts without loss.
    constexpr duration() = default;
    // Explicit, so a bare number never turns into a duration unnoticed. A floating count is
    // refused for an integral rep: seconds(1.5) does not compile, while duration<double>(1) does.
    template <class Rep2, class = std::enable_if_t<std::is_convertible<Rep2 const&, rep>::value &&
                                                   (std::chrono::treat_as_floating_point<rep>::value ||
                                                    !std::chrono::treat_as_floating_point<Rep2>::value)>>
    constexpr explicit duration(Rep2 const& count) : count_(static_cast<rep>(count))
    {}
    // Implicit only where nothing can be lost. Seconds to milliseconds divides the periods to
    // 1000/1, denominator 1, and is accepted; milliseconds to seconds gives 1/1000 and needs
    // duration_cast.
    template <class Rep2, class Period2, class = std::enable_if_t<detail::lossless<rep, period, Rep2, Period2>>>
    constexpr duration(duration<Rep2, Period2> const& d) : count_(duration_cast<duration>(d).count())
    {}
    // The same rule for std durations: std::chrono::milliseconds(5) becomes nanoseconds with count
    // 5000000.
    template <class Rep2, class Period2, class = std::enable_if_t<detail::lossless<rep, period, Rep2, Period2>>>
    constexpr duration(std::chrono::duration<Rep2, Period2> const& d)
        : count_(std::chrono::duration_cast<detail::std_duration<rep, period>>(d).count())
    {}
    // @}

    // The std::chrono::duration of the same rep and period.
    constexpr operator detail::std_duration<rep, period>() const { return detail::std_duration<rep, period>(count_); }

    // The number of ticks.
    constexpr rep count() const { return count_; }

    // @{
    // Arithmetic on the count, as std::chrono::duration's.
    constexpr duration operator+() const { return *this; }
    // Negating a narrow rep promotes it to int; the explicit constructor casts the result back.
    // The lowest value of a signed integral rep has no positive counterpart and must not be
    // negated.
    constexpr duration operator-() const { return duration(-count_); }
    constexpr duration& operator++()
    {
        ++count_;
        return *this;
    }
    // The count's own postfix operator yields the old value: a duration of 5 returns 5 and is left
    // at 6.
    constexpr duration operator++(int) { return duration(count_++); }
    constexpr duration& operator--()
    {
        --count_;
        return *this;
    }
    constexpr duration operator--(int) { return duration(count_--); }
    // The operand arrives in this duration's unit, so only lossless conversions are accepted: 500
    // ms += 2 s gives 2500 ms, while adding milliseconds to seconds does not compile.
    constexpr duration& operator+=(duration const& d)
    {
        count_ += d.count_;
        return *this;
    }
    constexpr duration& operator-=(duration const& d)
    {
        count_ -= d.count_;
        return *this;
    }
    // The factor is converted to rep before multiplying, so an integral duration is scaled by
    // whole numbers only; scaling by a fraction needs a floating rep or the free operator*.
    constexpr duration& operator*=(rep const& r)
    {
        count_ *= r;
        return *this;
    }
    // Integral counts truncate toward zero and need a nonzero divisor.
    constexpr duration& operator/=(rep const& r)
    {
        count_ /= r;
        return *this;
    }
    // Members of a template are instantiated only when used, so a duration with a floating rep
    // still compiles as long as neither %= is called.
    constexpr duration& operator%=(rep const& r)
    {
        count_ %= r;
        return *this;
    }
    // The divisor is converted to this unit first: 2500 ms %= 1 s computes 2500 % 1000 and leaves
    // 500 ms.
    constexpr duration& operator%=(duration const& d)
    {
        count_ %= d.count_;
        return *this;
    }
    // @}

    // @{
    // The durations of a zero, the lowest and the largest count.
    static constexpr duration zero() { return duration(std::chrono::duration_values<rep>::zero()); }
    static constexpr duration min() { return duration(std::chrono::duration_values<rep>::min()); }
    static constexpr duration max() { return duration(std::chrono::duration_values<rep>::max()); }
    // @}

private:
    // The number of periods; the unit exists only in the type.
    rep count_;
};

// @{
// The usual units, in signed 64-bit counts.
using nanoseconds = duration<std::int64_t, std::nano>;
using microseconds = duration<std::int64_t, std::micro>;
using milliseconds = duration<std::int64_t, std::milli>;
using seconds = duration<std::int64_t>;
using minutes = duration<std::int64_t, std::ratio<60>>;
using hours = duration<std::int64_t, std::ratio<3600>>;
// @}

}  // namespace chrono
}  // namespace kelvo

// Mixed arithmetic happens in the type the standard library would choose.
template <class Rep1, class Period1, class Rep2, class Period2>
struct std::common_type<kelvo::chrono::duration<Rep1, Period1>, kelvo::chrono::duration<Rep2, Period2>> {
private:
    using std_type = std::common_type_t<std::chrono::duration<Rep1, Period1>, std::chrono::duration<Rep2, Period2>>;

public:
    using type = kelvo::chrono::duration<typename std_type::rep, typename std_type::period>;  // the common duration
};

// Time points of one clock meet in the common type of their durations.
template <class Clock, class Duration1, class Duration2>
struct std::common_type<kelvo::chrono::time_point<Clock, Duration1>, kelvo::chrono::time_point<Clock, Duration2>> {
    using type = kelvo::chrono::time_point<Clock, std::common_type_t<Duration1, Duration2>>;  // the common time point
};

namespace kelvo {
namespace chrono {

// @{
// Arithmetic of durations, and of durations with counts, as std::chrono's: in
// the common type of the operands.
template <class R1, class P1, class R2, class P2>
constexpr std::common_type_t<duration<R1, P1>, duration<R2, P2>> operator+(duration<R1, P1> const& a,
                                                                           duration<R2, P2> const& b)
{
    using type = std::common_type_t<duration<R1, P1>, duration<R2, P2>>;
    // The common period divides both operands' periods, so integral counts convert exactly: 1 s +
    // 250 ms becomes 1000 + 250 = 1250 ms. The converted counts and their sum must fit the common
    // rep, which a finer unit makes easier to exceed.
    return type(type(a).count() + type(b).count());
}

template <class R1, class P1, class R2, class P2>
constexpr std::common_type_t<duration<R1, P1>, duration<R2, P2>> operator-(duration<R1, P1> const& a,
                                                                           duration<R2, P2> const& b)
{
    using type = std::common_type_t<duration<R1, P1>, duration<R2, P2>>;
    return type(type(a).count() - type(b).count());
}

// The result keeps the period and takes the common rep, so seconds(3) * 0.5 is a double duration
// of 1.5 s, not a truncated one.
template <class R1, class P, class R2,
          class = std::enable_if_t<std::is_convertible<R2 const&, std::common_type_t<R1, R2>>::value>>
constexpr duration<std::common_type_t<R1, R2>, P> operator*(duration<R1, P> const& d, R2 const& s)
{
    using type = duration<std::common_type_t<R1, R2>, P>;
    return type(type(d).count() * s);
}

template <class R1, class R2, class P,
          class = std::enable_if_t<std::is_convertible<R1 const&, std::common_type_t<R1, R2>>::value>>
constexpr duration<std::common_type_t<R1, R2>, P> operator*(R1 const& s, duration<R2, P> const& d)
{
    // Swapping the operands keeps the conversion rule in one place.
    return d * s;
}

// The is_duration test confines this overload to scalars; dividing by a duration belongs to the
// next one, which returns a plain number.
template <class R1, class P, class R2,
          class = std::enable_if_t<!detail::is_duration<R2>::value &&
                                   std::is_convertible<R2 const&, std::common_type_t<R1, R2>>::value>>
constexpr duration<std::common_type_t<R1, R2>, P> operator/(duration<R1, P> const& d, R2 const& s)
{
    using type = duration<std::common_type_t<R1, R2>, P>;
    // seconds(7) / 2 is 3 s, while seconds(7) / 2.0 is 3.5 s. An integral divisor must not be
    // zero.
    return type(type(d).count() / s);
}

template <class R1, class P1, class R2, class P2>
constexpr std::common_type_t<R1, R2> operator/(duration<R1, P1> const& a, duration<R2, P2> const& b)
{
    using type = std::common_type_t<duration<R1, P1>, duration<R2, P2>>;
    // The units cancel out, so the bare quotient is returned: 1 s / 300 ms is 1000 / 300, which is
    // 3 for integral counts.
    return type(a).count() / type(b).count();
}

template <class R1, class P, class R2,
          class = std::enable_if_t<!detail::is_duration<R2>::value &&
                                   std::is_convertible<R2 const&, std::common_type_t<R1, R2>>::value>>
constexpr duration<std::common_type_t<R1, R2>, P> operator%(duration<R1, P> const& d, R2 const& s)
{
    using type = duration<std::common_type_t<R1, R2>, P>;
    // The remainder keeps the unit of d and, for integers, its sign: 7 s % 4 is 3 s and -7 s % 4
    // is -3 s.
    return type(type(d).count() % s);
}

template <class R1, class P1, class R2, class P2>
constexpr std::common_type_t<duration<R1, P1>, duration<R2, P2>> operator%(duration<R1, P1> const& a,
                                                                           duration<R2, P2> const& b)
{
    using type = std::common_type_t<duration<R1, P1>, duration<R2, P2>>;
    // 1 s % 300 ms is 1000 % 300, hence 100 ms in the common unit.
    return type(type(a).count() % type(b).count());
}
// @}

// @{
// Comparisons of durations in their common type.
template <class R1, class P1, class R2, class P2>
constexpr bool operator==(duration<R1, P1> const& a, duration<R2, P2> const& b)
{
    using type = std::common_type_t<duration<R1, P1>, duration<R2, P2>>;
    // Equality is of length, not of count: 1 s equals 1000 ms.
    return type(a).count() == type(b).count();
}
template <class R1, class P1, class R2, class P2>
constexpr bool operator<(duration<R1, P1> const& a, duration<R2, P2> const& b)
{
    using type = std::common_type_t<duration<R1, P1>, duration<R2, P2>>;
    // The only ordering that reads counts; >, <= and >= below are derived from it, so a change
    // here changes them all.
    return type(a).count() < type(b).count();
}
template <class R1, class P1, class R2, class P2>
constexpr bool operator!=(duration<R1, P1> const& a, duration<R2, P2> const& b)
{
    return !(a == b);
}
template <class R1, class P1, class R2, class P2>
constexpr bool operator>(duration<R1, P1> const& a, duration<R2, P2> const& b)
{
    return b < a;
}
template <class R1, class P1, class R2, class P2>
constexpr bool operator<=(duration<R1, P1> const& a, duration<R2, P2> const& b)
{
    return !(b < a);
}
template <class R1, class P1, class R2, class P2>
constexpr bool operator>=(duration<R1, P1> const& a, duration<R2, P2> const& b)
{
    return !(a < b);
}
// @}

// A point in time of Clock: a Duration since the clock's epoch, as
// std::chrono::time_point. to_std and from_std convert those of the clocks
// that read the same platform clock as a standard one.
template <class Clock, class Duration>
class time_point {
    // A std::chrono::duration is refused too; to_std and from_std cross that border.
    static_assert(detail::is_duration<Duration>::value, "a time point counts a kelvo::chrono::duration");

public:
    // @{
    // The clock and the duration counted, with its rep and period.
    using clock = Clock;
    using duration = Duration;
    using rep = typename duration::rep;
    using period = typename duration::period;
    // @}

    // @{
    // The epoch, d after it, or a time point of a duration that converts.
    constexpr time_point() : d_(duration::zero()) {}
    // Explicit, because a length of time says nothing about which clock it is measured on.
    constexpr explicit time_point(duration const& d) : d_(d) {}
    // Follows the duration rule within one clock: a point in seconds becomes one in nanoseconds
    // implicitly, the reverse takes time_point_cast.
    template <class Duration2, class = std::enable_if_t<std::is_convertible<Duration2, duration>::value>>
    constexpr time_point(time_point<clock, Duration2> const& t) : d_(t.time_since_epoch())
    {}
    // @}

    // The time since the clock's epoch.
    constexpr duration time_since_epoch() const { return d_; }

    // @{
    // Moves the time point by d.
    constexpr time_point& operator+=(duration const& d)
    {
        d_ += d;
        return *this;
    }
    constexpr time_point& operator-=(duration const& d)
    {
        d_ -= d;
        return *this;
    }
    // @}

    // @{
    // The earliest and the latest time point.
    static constexpr time_point min() { return time_point(duration::min()); }
    static constexpr time_point max() { return time_point(duration::max()); }
    // @}

private:
    // Signed offset from the clock's epoch; negative values lie before it where the count is
    // signed.
    duration d_;
};

// The time point t with its duration cast to ToDuration, truncated toward zero.
template <class ToDuration, class Clock, class Duration>
constexpr time_point<Clock, ToDuration> time_point_cast(time_point<Clock, Duration> const& t)
{
    // Truncation is toward the epoch, not toward the past: -1500 ms becomes -1 s, a later point.
    return time_point<Clock, ToDuration>(duration_cast<ToDuration>(t.time_since_epoch()));
}

// @{
// A time point moved by a duration, and the duration between two time points.
template <class C, class D1, class R2, class P2>
constexpr time_point<C, std::common_type_t<D1, duration<R2, P2>>> operator+(time_point<C, D1> const& t,
                                                                            duration<R2, P2> const& d)
{
    // The result takes the finer unit, so nothing is lost: a point at 2 s plus 1 ms is a point at
    // 2001 ms.
    return time_point<C, std::common_type_t<D1, duration<R2, P2>>>(t.time_since_epoch() + d);
}
template <class R1, class P1, class C, class D2>
constexpr time_point<C, std::common_type_t<duration<R1, P1>, D2>> operator+(duration<R1, P1> const& d,
                                                                            time_point<C, D2> const& t)
{
    return t + d;
}
template <class C, class D1, class R2, class P2>
constexpr time_point<C, std::common_type_t<D1, duration<R2, P2>>> operator-(time_point<C, D1> const& t,
                                                                            duration<R2, P2> const& d)
{
    return time_point<C, std::common_type_t<D1, duration<R2, P2>>>(t.time_since_epoch() - d);
}
template <class C, class D1, class D2>
constexpr std::common_type_t<D1, D2> operator-(time_point<C, D1> const& a, time_point<C, D2> const& b)
{
    // Two points give a duration, negative when a is the earlier. Both must be of the same clock
    // C, since distinct epochs have no meaningful difference.
    return a.time_since_epoch() - b.time_since_epoch();
}
// @}

// @{
// Time points of one clock compare by their time since the epoch.
template <class C, class D1, class D2>
constexpr bool operator==(time_point<C, D1> const& a, time_point<C, D2> const& b)
{
    // Points in different units compare through the mixed duration operators, so 2 s and 2000 ms
    // after the epoch are equal.
    return a.time_since_epoch() == b.time_since_epoch();
}
template <class C, class D1, class D2>
constexpr bool operator!=(time_point<C, D1> const& a, time_point<C, D2> const& b)
{
    return !(a == b);
}
template <class C, class D1, class D2>
constexpr bool operator<(time_point<C, D1> const& a, time_point<C, D2> const& b)
{
    return a.time_since_epoch() < b.time_since_epoch();
}
template <class C, class D1, class D2>
constexpr bool operator>(time_point<C, D1> const& a, time_point<C, D2> const& b)
{
    return b < a;
}
template <class C, class D1, class D2>
constexpr bool operator<=(time_point<C, D1> const& a, time_point<C, D2> const& b)
{
    return !(b < a);
}
template <class C, class D1, class D2>
constexpr bool operator>=(time_point<C, D1> const& a, time_point<C, D2> const& b)
{
    return !(a < b);
}
// @}

// A time point of one of our clocks as the standard clock that reads the
// same platform clock (Clock::std_clock); the epochs are the same.
template <class Clock, class Duration, class StdClock = typename Clock::std_clock>
constexpr std::chrono::time_point<StdClock, std::chrono::duration<typename Duration::rep, typename Duration::period>>
to_std(time_point<Clock, Duration> const& t)
{
    using std_d = std::chrono::duration<typename Duration::rep, typename Duration::period>;
    // The count is relabelled, not scaled, which is right only because rep, period and epoch
    // match. Clocks without a std_clock member, such as thread_clock, drop out of overload
    // resolution.
    return std::chrono::time_point<StdClock, std_d>(std_d(t.time_since_epoch().count()));
}

// And back.
template <class Clock, class StdDuration, class = typename Clock::std_clock>
constexpr time_point<Clock, duration<typename StdDuration::rep, typename StdDuration::period>> from_std(
    std::chrono::time_point<typename Clock::std_clock, StdDuration> const& t)
{
    using d = duration<typename StdDuration::rep, typename StdDuration::period>;
    // Clock cannot be deduced from its nested std_clock, so callers name it, as in
    // from_std<system_clock>(t).
    return time_point<Clock, d>(d(t.time_since_epoch().count()));
}

namespace detail {

// The member types of a clock that counts signed 64-bit nanoseconds.
template <class Clock, bool Steady>
struct nanosecond_clock {
    using duration = nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = chrono::time_point<Clock, nanoseconds>;
    static constexpr bool is_steady = Steady;
};

}  // namespace detail

}  // namespace chrono
}  // namespace kelvo
