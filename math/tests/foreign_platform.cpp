// A foreign platform, simulated: the platform's log, log1p, exp, pow and sin
// of every precision are defined here, in the executable, so they come first
// in symbol lookup for the math libraries too. While simulate_foreign_platform
// is set they return the platform's value moved by 2^-10 of itself: a
// platform no record holds, whose difference no narrowing can hide.
#include "foreign_platform.hpp"

#include <dlfcn.h>

#include <cstdlib>

bool simulate_foreign_platform = false;

namespace {

template <class F>
F platform(char const* name)
{
    auto const f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    if (!f)
        std::abort();
    return f;
}

template <class T>
T moved(T x)
{
    return simulate_foreign_platform ? x + x * T(0x1p-10) : x;
}

}  // namespace

#define KELVO_FOREIGN_UNARY(T, name)                                                                                   \
    extern "C" T name(T x) noexcept                                                                                    \
    {                                                                                                                  \
        static auto const f = platform<T (*)(T)>(#name);                                                               \
        return moved(f(x));                                                                                            \
    }
#define KELVO_FOREIGN_BINARY(T, name)                                                                                  \
    extern "C" T name(T x, T y) noexcept                                                                               \
    {                                                                                                                  \
        static auto const f = platform<T (*)(T, T)>(#name);                                                            \
        return moved(f(x, y));                                                                                         \
    }
#define KELVO_FOREIGN_PRECISION(T, s)                                                                                  \
    KELVO_FOREIGN_UNARY(T, log##s)                                                                                     \
    KELVO_FOREIGN_UNARY(T, log1p##s)                                                                                   \
    KELVO_FOREIGN_UNARY(T, exp##s)                                                                                     \
    KELVO_FOREIGN_BINARY(T, pow##s)                                                                                    \
    KELVO_FOREIGN_UNARY(T, sin##s)

KELVO_FOREIGN_PRECISION(float, f)
KELVO_FOREIGN_PRECISION(double, )
KELVO_FOREIGN_PRECISION(long double, l)
