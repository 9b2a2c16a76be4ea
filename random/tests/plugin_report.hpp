// One line of what kelvo does across its string interface, built the same way
// by the plugin and by the program that loads it, each with its own string
// ABI: a random device's failure, its category asked through the virtual
// table, and a timer report.
#pragma once

#include <kelvo/random/random_device.hpp>
#include <kelvo/timer/timer.hpp>

#include <string>

namespace {  // each side keeps a copy of its own

std::string plugin_report(std::string const& missing_path)
{
    std::string line;
    try {
        kelvo::random::random_device device(missing_path);
        line = "opened " + missing_path;
    } catch (kelvo::system::system_error const& e) {
        kelvo::system::error_category const& category = e.code().category();
        line = e.what();
        line += '|';
        line += category.name();
        line += '|';
        line += std::to_string(e.code().value());
        line += '|';
        line += category.message(e.code().value());
        line += category == kelvo::system::system_category() ? "|system category" : "|other category";
    }
    kelvo::timer::cpu_times const times = {1500000000, 500000000, 250000000};
    line += '|';
    line += kelvo::timer::format(times, 2, "%w %t %p");
    return line;
}

}  // namespace
