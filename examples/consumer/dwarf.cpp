// A second consumer: an application links one describing back end, and this
// one links the dwarf back end, whose frames carry their source file and line
// when the program is built with debugging information. Exits non-zero on a
// wrong answer.
#include <kelvo/stacktrace/frame.hpp>
#include <kelvo/stacktrace/stacktrace.hpp>

#include <cstdio>
#include <string>

namespace {

// One line, kept so: the test reads the line of this definition.
// clang-format off
int const capture_line = __LINE__ + 1;
__attribute__((noinline)) void capture(kelvo::stacktrace::stacktrace& trace) { trace = kelvo::stacktrace::stacktrace(); }
// clang-format on

bool ends_with(std::string const& text, std::string const& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

int main()
{
    kelvo::stacktrace::stacktrace trace = kelvo::stacktrace::stacktrace::from_addresses(nullptr, 0);
    capture(trace);
    if (trace.empty()) {
        std::printf("FAIL: no frame captured\n");
        return 1;
    }
    kelvo::stacktrace::frame const& innermost = trace[0];
    std::string const file = innermost.source_file();
    if (!ends_with(file, "dwarf.cpp") || innermost.source_line() != static_cast<std::size_t>(capture_line)) {
        std::printf("FAIL: innermost frame at %s:%zu, want dwarf.cpp:%d\n", file.c_str(), innermost.source_line(),
                    capture_line);
        return 1;
    }
    std::printf("consumer_dwarf: %s\n", kelvo::stacktrace::to_string(innermost).c_str());
    return 0;
}
