// One table for every accuracy report: a row per function and precision with
// kelvo's and the platform libm's errors on the same arguments, in ulps.
#pragma once

#include "kelvo_testing/mpfr_oracle.hpp"

#include <cstdio>
#include <ostream>

namespace kelvo_testing {

inline void print_accuracy_header(std::ostream& os)
{
    os << "| function | precision | arguments | kelvo max ulp | kelvo mean ulp | platform max ulp | platform mean ulp "
          "|\n"
       << "|---|---|---|---|---|---|---|\n";
}

inline void print_accuracy_row(std::ostream& os, char const* function, char const* precision, error_stats const& kelvo,
                               error_stats const& platform)
{
    char line[256];
    std::snprintf(line, sizeof line, "| %s | %s | %zu | %.3g | %.3g | %.3g | %.3g |\n", function, precision,
                  kelvo.count, kelvo.max, kelvo.mean(), platform.max, platform.mean());
    os << line;
}

}  // namespace kelvo_testing
