// Uses each installed component through its public headers; exits non-zero
// on any wrong answer so that the package test fails.
#include <kelvo/math/c99.hpp>
#include <kelvo/math/fpclassify.hpp>
#include <kelvo/stacktrace/stacktrace.hpp>

#include <cmath>
#include <cstdio>

int main()
{
    int failures = 0;
    auto check = [&](bool ok, char const* what) {
        if (!ok) {
            std::printf("FAIL: %s\n", what);
            ++failures;
        }
    };
    check(kelvo_fmaxf(1.0f, 2.0f) == 2.0f, "kelvo_fmaxf");
    check(kelvo_fmin(1.0, 2.0) == 1.0, "kelvo_fmin");
    check(kelvo_copysignl(3.0L, -0.0L) == -3.0L, "kelvo_copysignl");
    check(kelvo::math::tr1::fpclassify(0.0) == FP_ZERO, "fpclassify<double>");
    check(kelvo::math::tr1::isnan(std::nanf("")), "isnan<float>");
    check(kelvo::math::tr1::signbit(-1.0L), "signbit<long double>");
    check(!kelvo::stacktrace::stacktrace().empty(), "stacktrace capture");
    check(kelvo::stacktrace::to_string(kelvo::stacktrace::frame(reinterpret_cast<const void*>(16)))
              == "0x0000000000000010", "stacktrace description");
    try {
        throw 1;
    } catch (int) {
        check(!kelvo::stacktrace::stacktrace::from_current_exception().empty(), "stacktrace at throw");
    }
    if (failures == 0)
        std::printf("consumer: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
