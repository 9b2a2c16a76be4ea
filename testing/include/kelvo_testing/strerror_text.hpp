// The platform's text for an errno value, as the error categories compose it.
#pragma once

#include <cstring>
#include <string>

namespace kelvo_testing {

inline std::string strerror_text(int ev)
{
    char buffer[128];
    return strerror_r(ev, buffer, sizeof buffer);  // the GNU form: returns the text
}

}  // namespace kelvo_testing
