// A program's view of the console buffers: 50 MB of UTF-8 text copied line
// by line with std::getline and operator<<, reading and writing, between
// files and between pipes, through kelvo's fd console buffers and through
// the peers users would otherwise pick, libstdc++'s filebuf and stdio. The
// time is the process's CPU time, user and system; the programs that feed
// and drain the pipes are child processes, whose time is not counted.
#include "utf8_sample_text.hpp"

#include <kelvo/talvor/fd_console_buffer.hpp>

#include <benchmark/benchmark.h>

#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

namespace {

constexpr std::size_t text_bytes = 50 * 1000 * 1000;

using text_fn = std::string const& (*)();

// Copies every line from one descriptor to the other; returns the lines.
using copy_fn = std::size_t (*)(int in, int out);

std::size_t copy_stream(std::istream& in, std::ostream& out)
{
    std::string line;
    std::size_t lines = 0;
    while (std::getline(in, line)) {
        out << line << '\n';
        ++lines;
    }
    out.flush();
    return lines;
}

std::size_t copy_kelvo(int in, int out)
{
    kelvo::talvor::fd_console_input_buffer in_buffer(in);
    kelvo::talvor::fd_console_output_buffer out_buffer(out);
    std::istream is(&in_buffer);
    std::ostream os(&out_buffer);
    return copy_stream(is, os);
}

// The buffers close their descriptors, so they get copies.
std::size_t copy_filebuf(int in, int out)
{
    __gnu_cxx::stdio_filebuf<char> in_buffer(::dup(in), std::ios::in);
    __gnu_cxx::stdio_filebuf<char> out_buffer(::dup(out), std::ios::out);
    std::istream is(&in_buffer);
    std::ostream os(&out_buffer);
    return copy_stream(is, os);
}

std::size_t copy_stdio(int in, int out)
{
    std::FILE* const from = ::fdopen(::dup(in), "r");
    std::FILE* const to = ::fdopen(::dup(out), "w");
    char* line = nullptr;
    std::size_t capacity = 0;
    std::size_t lines = 0;
    for (ssize_t n; (n = ::getline(&line, &capacity, from)) > 0; ++lines)
        std::fwrite(line, 1, static_cast<std::size_t>(n), to);
    std::free(line);
    std::fclose(from);
    std::fclose(to);
    return lines;
}

std::string temporary_path(char const* name)
{
    char const* const dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/kelvo_talvor_copy_bench." + std::to_string(::getpid()) + "." +
           name;
}

void write_file(std::string const& path, std::string const& text)
{
    std::FILE* const f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0)
        throw std::runtime_error("cannot write " + path);
}

void copy_files(benchmark::State& state, text_fn text, copy_fn copy)
{
    std::string const& s = text();
    std::string const from = temporary_path("in"), to = temporary_path("out");
    write_file(from, s);
    for (auto _ : state) {
        int const in = ::open(from.c_str(), O_RDONLY);
        int const out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        benchmark::DoNotOptimize(copy(in, out));
        ::close(in);
        ::close(out);
    }
    ::unlink(from.c_str());
    ::unlink(to.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}

// A child process running body; it first closes the pipe ends it does not
// use, or the pipes would never report their end.
template <class Body>
pid_t child(std::initializer_list<int> unused, Body body)
{
    pid_t const pid = ::fork();
    if (pid == 0) {
        for (int fd : unused)
            ::close(fd);
        body();
        ::_exit(0);
    }
    return pid;
}

void copy_pipes(benchmark::State& state, text_fn text, copy_fn copy)
{
    std::string const& s = text();
    for (auto _ : state) {
        state.PauseTiming();
        int input[2], output[2];
        if (::pipe(input) != 0 || ::pipe(output) != 0)
            throw std::runtime_error("pipe failed");
        pid_t const feeder = child({input[0], output[0], output[1]}, [&] {
            for (std::size_t done = 0; done < s.size();) {
                ssize_t const n = ::write(input[1], s.data() + done, s.size() - done);
                if (n <= 0)
                    ::_exit(1);
                done += static_cast<std::size_t>(n);
            }
        });
        pid_t const drainer = child({input[0], input[1], output[1]}, [&] {
            static char sink[1 << 16];
            while (::read(output[0], sink, sizeof sink) > 0) {
            }
        });
        ::close(input[1]);
        ::close(output[0]);
        state.ResumeTiming();
        benchmark::DoNotOptimize(copy(input[0], output[1]));
        state.PauseTiming();
        ::close(input[0]);
        ::close(output[1]);
        ::waitpid(feeder, nullptr, 0);
        ::waitpid(drainer, nullptr, 0);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.size()));
}

}  // namespace

// Each pair is <what>/kelvo and <what>/<peer>, timed in CPU time.
int const registered = [] {
    struct {
        char const* name;
        text_fn text;
    } const texts[] = {{"ascii_heavy", &utf8_sample::text<utf8_sample::ascii_heavy_line, text_bytes>},
                       {"mixed_scripts", &utf8_sample::text<utf8_sample::mixed_scripts_line, text_bytes>}};
    struct {
        char const* name;
        copy_fn copy;
    } const sides[] = {{"kelvo", copy_kelvo}, {"filebuf", copy_filebuf}, {"stdio", copy_stdio}};
    for (auto const& t : texts)
        for (auto const& side : sides) {
            std::string const n = t.name;
            text_fn const text = t.text;
            copy_fn const copy = side.copy;
            benchmark::RegisterBenchmark(("copy_files_" + n + "/" + side.name).c_str(), [=](benchmark::State& state) {
                copy_files(state, text, copy);
            })->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("copy_pipes_" + n + "/" + side.name).c_str(), [=](benchmark::State& state) {
                copy_pipes(state, text, copy);
            })->Unit(benchmark::kMillisecond);
        }
    return 0;
}();
