// The recorder behind scripts/math-digest: measures the libraries it runs
// against and writes this machine's records, never another platform's.
//
//   math_result_digest_record <digests dir> [--accept] [--name NAME]
//
// Without --accept it only adds what is new: the record of a platform that no
// record holds yet (named NAME, or after the processor), or the platform
// digests a record of this platform lacks. A changed digest is reported and
// nothing is written, exit 1. With --accept the changed digests are taken into
// common.txt and this platform's record, and the other platform records that
// still hold the earlier results of a changed function are named.
#include "result_digest_guard.hpp"

#include <gnu/libc-version.h>

#include <cctype>
#include <cstring>
#include <iostream>

namespace {

using namespace result_digest;

// "model name" of the first processor in /proc/cpuinfo.
std::string processor_name()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos)
            return line.substr(line.find(':') + 2);
    return "unknown processor";
}

std::string file_name_of(std::string const& text)
{
    std::string name;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += char(std::tolower(static_cast<unsigned char>(c)));
        else if (!name.empty() && name.back() != '-')
            name += '-';
    }
    while (!name.empty() && name.back() == '-')
        name.pop_back();
    return name.empty() ? "platform" : name;
}

void write(std::filesystem::path const& p, std::string const& text)
{
    std::ofstream out(p);
    out << text;
    if (!out.flush())
        throw std::runtime_error("cannot write " + p.string());
    std::cout << "math-digest: wrote " << p.string() << "\n";
}

std::string platform_header()
{
    return "# Digests of the functions that rest on the platform's transcendental functions, and of those\n"
           "# platform functions, recorded by scripts/math-digest on: " +
           processor_name() + ", glibc " + gnu_get_libc_version() + ".\n";
}

int usage()
{
    std::cerr << "usage: math_result_digest_record <digests dir> [--accept] [--name NAME]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    std::filesystem::path const dir = argv[1];
    bool accept = false;
    std::string name;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--accept") == 0)
            accept = true;
        else if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc)
            name = argv[++i];
        else
            return usage();
    }

    auto const recorded = load_records(dir);
    auto const m = measure();
    auto const v = judge(m, recorded);

    for (auto const& a : m.arguments) {
        auto const it = recorded.common.digests.find(a.name);
        if (it != recorded.common.digests.end() && it->second != a.value) {
            std::cerr << "math-digest: the " << a.name << " set differs from the recorded one; nothing is "
                      << "written (fix the generator or the build, then run again).\n";
            return 1;
        }
    }
    if (!v.failures.empty() && !accept) {
        std::cerr << "math-digest: nothing written; these digests differ from the records:\n";
        for (auto const& f : v.failures)
            std::cerr << "  " << f << "\n";
        std::cerr << "Run with --accept only if every change of results is intended.\n";
        return 1;
    }

    std::vector<named_digest> common = m.arguments;
    std::vector<named_digest> platform = m.platform;
    for (auto const& f : m.functions)
        (rests_on_platform(f.name) ? platform : common).push_back(f);

    std::string const common_header =
        "# Digests of the argument sets and of the functions that give the same results on every\n"
        "# machine, recorded by scripts/math-digest. A changed line is a changed result.\n";
    auto const common_text = format_record(common_header, common);
    if (accept)
        write(dir / "common.txt", common_text);

    std::filesystem::path target;
    if (v.platform) {
        target = dir / "platforms" / std::filesystem::path(v.platform->file).filename();
    } else {
        if (name.empty())
            name = file_name_of(processor_name());
        target = dir / "platforms" / (file_name_of(name) + ".txt");
        if (std::filesystem::exists(target)) {
            std::cerr << "math-digest: " << target.string() << " holds another platform; choose a name with "
                      << "--name.\n";
            return 1;
        }
    }
    write(target, format_record(platform_header(), platform));

    // An accepted change here leaves the other platforms' records behind.
    if (accept && v.platform) {
        for (auto const& f : platform) {
            auto const before = v.platform->digests.find(f.name);
            if (before == v.platform->digests.end() || before->second == f.value)
                continue;
            for (auto const& r : recorded.platforms)
                if (r.file != v.platform->file && r.digests.count(f.name))
                    std::cout << "math-digest: " << r.file << " still holds the earlier results of " << f.name
                              << ": record it again on that platform.\n";
        }
    }
}
