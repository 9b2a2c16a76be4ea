// Tour section: the math libraries' classification, sign and extreme
// functions, and how errors show up in errno.
#include "tour.hpp"

#include <kelvo/math/c99.hpp>
#include <kelvo/math/fpclassify.hpp>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>

namespace {

char const* class_name(int c)
{
    switch (c) {
    case FP_NAN: return "nan";
    case FP_INFINITE: return "infinite";
    case FP_ZERO: return "zero";
    case FP_SUBNORMAL: return "subnormal";
    case FP_NORMAL: return "normal";
    }
    return "?";
}

// An x87 encoding that no arithmetic produces: exponent set, integer bit clear.
long double unnormal()
{
    long double x = 0;
    std::uint64_t const significand = 0x4000000000000000u;
    std::uint16_t const sign_exponent = 0x3fff;
    std::memcpy(&x, &significand, 8);
    std::memcpy(reinterpret_cast<char*>(&x) + 8, &sign_exponent, 2);
    return x;
}

void run(std::ostream& out)
{
    namespace tr1 = kelvo::math::tr1;
    out << "classification:\n";
    struct {
        char const* label;
        long double x;
    } const values[] = {
        {"-0.0", -0.0L},
        {"1e-4940 (subnormal)", 1e-4940L},
        {"LDBL_MAX", LDBL_MAX},
        {"-inf", -INFINITY},
        {"unnormal 80-bit encoding", unnormal()},
    };
    for (auto const& v : values)
        out << "  fpclassify<long double>(" << v.label << ") = " << class_name(tr1::fpclassify(v.x))
            << ", signbit " << tr1::signbit(v.x) << "\n";
    out << "  fpclassify<float>(1e-40f) = " << class_name(tr1::fpclassify(1e-40f)) << "\n";
    out << "  fpclassify<double>(NaN) = " << class_name(tr1::fpclassify(std::nan(""))) << "\n";

    out << "signs and extremes:\n";
    out << "  copysign(3, -0.0) = " << kelvo_copysign(3.0, -0.0) << "\n";
    out << "  signbit(copysign(NaN, -1)) = " << std::signbit(kelvo_copysign(std::nan(""), -1.0)) << "\n";
    out << "  fmax(NaN, 1) = " << kelvo_fmax(std::nan(""), 1.0) << ", fmin(1, NaN) = " << kelvo_fmin(1.0, std::nan(""))
        << "\n";
    out << "  fmax(+0, -0) = " << kelvo_fmaxf(0.0f, -0.0f) << ", fmax(-0, +0) = " << kelvo_fmaxf(-0.0f, 0.0f)
        << " (equal arguments give the first)\n";

    out << "errno:\n";
    errno = 0;
    double const larger = kelvo_fmax(1.0, 2.0);
    out << "  fmax(1, 2) = " << larger << ", errno " << errno << " (a success never touches errno)\n";
}

tour::section const math_section(10, "math: classification, copysign, fmax, fmin", run);

}  // namespace
