// auto_cpu_timer's constructors, with their own copy of the default format so
// that they need nothing from cpu_timer.cpp's static data.
#include "kelvo/timer/timer.hpp"

#include "default_format.hpp"

#include <iostream>

KELVO_STRING_NAMESPACE_BEGIN(kelvo::timer)
namespace {

std::string const default_fmt(detail::default_format_text);

}  // namespace

// Each constructor restarts the base's timer, so that building the object
// (copying the format) is not timed.

auto_cpu_timer::auto_cpu_timer(short places) : places(places), stream(&std::cout), report_format(default_fmt)
{
    start();
}

auto_cpu_timer::auto_cpu_timer(short places, std::string const& format)
    : places(places), stream(&std::cout), report_format(format)
{
    start();
}

auto_cpu_timer::auto_cpu_timer(std::string const& format)
    : places(default_places), stream(&std::cout), report_format(format)
{
    start();
}

auto_cpu_timer::auto_cpu_timer(std::ostream& os, short places) : places(places), stream(&os), report_format(default_fmt)
{
    start();
}

KELVO_STRING_NAMESPACE_END
