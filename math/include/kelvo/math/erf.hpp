// erf_imp: the error function and its complement in the evaluation type, with
// a 53-bit and a 64-bit approximation set chosen by the precision tag. No
// allocation, no loops; only exp of the platform.
#pragma once

#include "kelvo/math/detail/encoding.hpp"
#include "kelvo/math/policies/error_handling.hpp"
#include "kelvo/math/tools/big_constant.hpp"
#include "kelvo/math/tools/promotion.hpp"
#include "kelvo/math/tools/rational.hpp"

#include <cmath>

namespace kelvo::math::detail {

using policies::precision_53;
using policies::precision_64;

// Saturation and tail parameters of each approximation set.
template <class Tag>
struct erf_variant;

template <>
struct erf_variant<precision_53> {
    static constexpr double erf_limit = 0x1.7b851ep+2;  // 5.93 as a float: erf is 1 beyond
    static constexpr double erfc_limit = 28;            // erfc is 0 beyond, even in long double
    static constexpr int split_bits = 26;
    static constexpr double split_from = 1.5;  // below, e^(-z*z) is computed plainly
};

template <>
struct erf_variant<precision_64> {
    static constexpr double erf_limit = 0x1.a66666p+2;  // 6.6 as a float
    static constexpr double erfc_limit = 110;
    static constexpr int split_bits = 32;
    static constexpr double split_from = 0.5;
};

#define C(x) KELVO_MATH_BIG_CONSTANT(T, x)

// erf(z) / z on (0, 0.5) as Y + P(t)/Q(t) with t = z*z. Measured on
// [1e-10, 0.5): erf within 0.65 ulps in float, 1.1 in double.
template <class T>
inline T erf_small_rational(T t, precision_53) noexcept
{
    static constexpr T p[] = {
        C(0.0834305892146531832896),   C(-0.338165134459360935043),    C(-0.0509990735146777432830),
        C(-0.00772758345802133288483), C(-0.000322780120964605683843),
    };
    static constexpr T q[] = {
        C(1),
        C(0.455004033050794024536),
        C(0.0875222600142252549587),
        C(0.00858571925074406212750),
        C(0.000370900071787748000577),
    };
    return T(1.044948577880859375) + tools::evaluate_rational(p, q, t);
}

// The same in 64 bits. Measured on [1e-10, 0.5): erf within 1.9 ulps in long double.
template <class T>
inline T erf_small_rational(T t, precision_64) noexcept
{
    static constexpr T p[] = {
        C(0.0834305892146531988954),   C(-0.338097283075565413707),    C(-0.0509602734406067204612),
        C(-0.00904906346158537794403), C(-0.000489468651464798669188), C(-0.0000200305626366151877758),
    };
    static constexpr T q[] = {
        C(1),
        C(0.455817300515875172451),
        C(0.0916537354356241792039),
        C(0.0102722652675910031203),
        C(0.000650511752687851548732),
        C(0.0000189532519105655496785),
    };
    return T(1.044948577880859375) + tools::evaluate_rational(p, q, t);
}

// erfc(z) * z * e^(z*z) for 0.5 <= z below the limit, one interval at a time.
// Measured, erfc in float within 0.65 ulps throughout; in double as below.
template <class T>
inline T erfc_rational(T z, precision_53) noexcept
{
    if (z < T(1.5)) {
        // Y + R(z - 0.5) on [0.5, 1.5): erfc of double within 1.9 ulps.
        static constexpr T p[] = {
            C(-0.0980905922162812402078), C(0.178114665841120341149),  C(0.191003695796775433991),
            C(0.0888900368967884466607),  C(0.0195049001251218801367), C(0.00180424538297014223956),
        };
        static constexpr T q[] = {
            C(1),
            C(1.84759070983002217847),
            C(1.42628004845511324511),
            C(0.578052804889902404901),
            C(0.123850974679008642329),
            C(0.0113385233577001411013),
            C(0.00000337511472483094676146),
        };
        return T(0.405935764312744140625) + tools::evaluate_rational(p, q, T(z - T(0.5)));
    }
    if (z < T(2.5)) {
        // Y + R(z - 1.5) on [1.5, 2.5): erfc of double within 0.72 ulps.
        static constexpr T p[] = {
            C(-0.0243500476207698441278), C(0.0386540375035707201716),  C(0.0439481896420951629605),
            C(0.0175679436311802092302),  C(0.00323962406290842133576), C(0.000235839115596880717414),
        };
        static constexpr T q[] = {
            C(1),
            C(1.53991494948552447178),
            C(0.982403709157920235087),
            C(0.325732924782444448501),
            C(0.0563921837420478160388),
            C(0.00410369723978904575898),
        };
        return T(0.50672817230224609375) + tools::evaluate_rational(p, q, T(z - T(1.5)));
    }
    if (z < T(4.5)) {
        // Y + R(z - 3.5) on [2.5, 4.5): erfc of double within 0.93 ulps.
        static constexpr T p[] = {
            C(0.00295276716530971662642), C(0.0137384425896355332124),   C(0.00840807615555585383026),
            C(0.00212825620914618649142), C(0.000250269961544794627967), C(0.0000113212406648847561138),
        };
        static constexpr T q[] = {
            C(1),
            C(1.04217814166938418170),
            C(0.442597659481563127012),
            C(0.0958492726301061423477),
            C(0.0105982906484876531487),
            C(0.000479411269521714493906),
        };
        return T(0.5405750274658203125) + tools::evaluate_rational(p, q, T(z - T(3.5)));
    }
    // Y + R(1/z) from 4.5 to the limit: erfc of double within 1.2 ulps.
    static constexpr T p[] = {
        C(0.00628057170626964891929), C(0.0175389834052493308825), C(-0.212652252872804219846),
        C(-0.687717681153649930620),  C(-2.55185517273115239963),  C(-3.22729451764143718522),
        C(-2.81754011145133787712),
    };
    static constexpr T q[] = {
        C(1),
        C(2.79257750980575282225),
        C(11.0567237927800161561),
        C(15.9306460279117941426),
        C(22.9367376522880577223),
        C(13.5064170191802889144),
        C(5.48409182238641741605),
    };
    return T(0.5579090118408203125) + tools::evaluate_rational(p, q, T(1 / z));
}

// The same in 64 bits, with erfc of long double as measured below.
template <class T>
inline T erfc_rational(T z, precision_64) noexcept
{
    if (z < T(1.5)) {
        // Y + R(z - 0.5) on [0.5, 1.5): within 4.2 ulps.
        static constexpr T p[] = {
            C(-0.0980905922162812031687),  C(0.159989089922969141333),   C(0.222359821619935712380),
            C(0.127303921703577362312),    C(0.0384057530342762400268),  C(0.00628431160851156719316),
            C(0.000441266654514391746426), C(2.66689068336295642559e-8),
        };
        static constexpr T q[] = {
            C(1),
            C(2.03237474985469469282),
            C(1.78355454954969405224),
            C(0.867940326293760578205),
            C(0.248025606990021698395),
            C(0.0396649631833002269848),
            C(0.00279220237309449026802),
        };
        return T(0.405935764312744140625) + tools::evaluate_rational(p, q, T(z - T(0.5)));
    }
    if (z < T(2.5)) {
        // Y + R(z - 1.5) on [1.5, 2.5): within 4 ulps.
        static constexpr T p[] = {
            C(-0.0243500476207698402162),   C(0.0343522687935671451312),  C(0.0505420824305544949554),
            C(0.0257479325917757388206),    C(0.00669349844190354356134), C(0.000908079144160995244444),
            C(0.0000515917266698050027925),
        };
        static constexpr T q[] = {
            C(1),
            C(1.71657861671930336346),
            C(1.26409634824280366213),
            C(0.512371437838969015944),
            C(0.120902623051120950936),
            C(0.0158027197831887485265),
            C(0.000897871370778031611459),
        };
        return T(0.50672817230224609375) + tools::evaluate_rational(p, q, T(z - T(1.5)));
    }
    if (z < T(4.5)) {
        // Y + R(z - 3.5) on [2.5, 4.5): within 4.4 ulps.
        static constexpr T p[] = {
            C(0.00295276716530972840336),    C(0.0141853245895495604049),   C(0.0104959584626432293901),
            C(0.00343963795976100077623),    C(0.000590654411948776378968), C(0.0000523435380636174008678),
            C(0.00000189896043050331257261),
        };
        static constexpr T q[] = {
            C(1),
            C(1.19352160185285642569),
            C(0.603256964363454392848),
            C(0.165411142458540585839),
            C(0.0259729870946203166465),
            C(0.00221657568292893699150),
            C(0.0000804149464190309799781),
        };
        return T(0.5405750274658203125) + tools::evaluate_rational(p, q, T(z - T(3.5)));
    }
    // Y + R(1/z) from 4.5 to the limit: within 3.7 ulps.
    static constexpr T p[] = {
        C(0.00593438793008050214100), C(0.0280666231009089713939), C(-0.141597835204583050037),
        C(-0.978088201154300548867),  C(-5.47351527796012049445),  C(-13.8677304660245326630),
        C(-27.1274948720539821716),   C(-29.2545152747009461515),  C(-16.8865774499799676939),
    };
    static constexpr T q[] = {
        C(1),
        C(4.72948911186645394545),
        C(23.6750543147695749219),
        C(60.0021517335693186784),
        C(131.766251645149522861),
        C(178.167924971283482508),
        C(182.499390505915222702),
        C(104.365251479578577988),
        C(30.8365511891224291716),
    };
    return T(0.55825519561767578125) + tools::evaluate_rational(p, q, T(1 / z));
}

#undef C

// e^(-z*z) / z. Far out in the tail the rounding error of z*z is magnified by
// the exponential, so z is split into a high part of Bits bits and an exact
// remainder, which recovers that error; the second exp call costs little
// beside the accuracy it keeps. z is positive, finite and normal here, so the
// high part is z with its low significand bits cleared.
template <class T, class Tag>
inline T erfc_exponential_factor(T z, Tag) noexcept
{
    using variant = erf_variant<Tag>;
    if (z < T(variant::split_from))
        return std::exp(-z * z) / z;
    T const hi = leading_bits<variant::split_bits>(z);
    T const lo = z - hi;
    T const sq = z * z;
    T const err = ((hi * hi - sq) + (hi + hi) * lo) + lo * lo;
    return (std::exp(-sq) * std::exp(-err)) / z;
}

// erf(z), or erfc(z) when invert is set, for z >= 0 (either zero). The
// smaller of the two is always the one computed (erf below 0.5, erfc from
// there on), so neither loses accuracy to cancellation; 1 - r gives the other.
template <class T, class Tag>
inline T erf_nonnegative(T z, bool invert, Tag const& tag) noexcept
{
    using variant = erf_variant<Tag>;
    T r;
    if (z < T(0.5)) {
        // 1.125 + c = 2/sqrt(pi), split so that z * 1.125 is exact for float and
        // double arguments (a full 64-bit long double z can need three bits more).
        static constexpr double tiny = 0x1.b7cdfd9d7bdbbp-34;  // 1e-10
        static constexpr T c = KELVO_MATH_BIG_CONSTANT(T, 0.00337916709551257389623);
        if (z == 0)
            r = 0;
        else if (z < T(tiny))
            r = z * T(1.125) + z * c;
        else
            r = z * erf_small_rational(T(z * z), tag);
    } else if (invert ? z < T(variant::erfc_limit) : z < T(variant::erf_limit)) {
        invert = !invert;
        r = erfc_rational(z, tag) * erfc_exponential_factor(z, tag);
    } else {
        // Saturated: erf is exactly 1, erfc exactly 0.
        invert = !invert;
        r = 0;
    }
    return invert ? 1 - r : r;
}

// erf(z), or erfc(z) when invert is set; negative z by the symmetries, with
// no recursive call for the values to cross.
template <class T, class Policy, class Tag>
T erf_imp(T z, bool invert, Policy const& pol, Tag const& tag) noexcept
{
    if (std::isnan(z))
        return policies::raise_domain_error<T>(pol);
    if (z < 0) {  // -0 stays on the positive side: erf(-0) is +0
        if (!invert)
            return -erf_nonnegative(T(-z), false, tag);
        if (z < T(-0.5))
            return 2 - erf_nonnegative(T(-z), true, tag);
        return 1 + erf_nonnegative(T(-z), false, tag);
    }
    return erf_nonnegative(z, invert, tag);
}

}  // namespace kelvo::math::detail
