// Calls into two of the libraries built beside it; exits non-zero on a wrong answer.
#include <kelvo/coroutine/generator.hpp>
#include <kelvo/math/c99.hpp>

#include <cstdio>

int main()
{
    kelvo::coroutines::generator<double> squares([](kelvo::coroutines::generator<double>::yield_type& yield) {
        for (int i = 1; i <= 3; ++i)
            yield(i * i);
    });
    double sum = 0;
    for (double v : squares)
        sum += v;
    bool const ok = sum == 14.0 && kelvo_hypot(3.0, 4.0) == 5.0;
    std::printf("subproject: %s\n", ok ? "all checks passed" : "FAIL");
    return ok ? 0 : 1;
}
