// Describes a function of an installed kelvo library through the dwarf back
// end: prints its frame and exits 0 when the frame has its source file and
// line, which for stripped libraries come from the -dbgsym package, and 1
// when it has not.
#include <kelvo/math/c99.hpp>
#include <kelvo/stacktrace/frame.hpp>

#include <cstdio>
#include <string>

int main()
{
    kelvo::stacktrace::frame const hypot(reinterpret_cast<void const*>(&kelvo_hypot));
    std::printf("%s\n", kelvo::stacktrace::to_string(hypot).c_str());
    std::string const file = hypot.source_file();
    bool const described = hypot.name() == "kelvo_hypot" && hypot.source_line() != 0 && file.size() > 9 &&
                           file.compare(file.size() - 9, 9, "hypot.cpp") == 0;
    return described ? 0 : 1;
}
