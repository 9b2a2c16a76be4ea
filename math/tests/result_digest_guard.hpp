// The judgement of a measurement against the records: which digests changed,
// which platform record holds this machine, and what could not be checked
// because no record holds this platform. Shared by the test and by the
// recorder behind scripts/math-digest, so both read the records one way.
#pragma once

#include "result_digest.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace result_digest {

// One record file: "0x<16 hex digits> <name>" per line, '#' starts a comment.
struct record {
    std::string file;  // as named in messages: digests/common.txt, ...
    std::map<std::string, std::uint64_t> digests;
};

inline std::string hex(std::uint64_t v)
{
    char s[19];
    std::snprintf(s, sizeof s, "0x%016llx", static_cast<unsigned long long>(v));
    return s;
}

inline record parse_record(std::string file, std::istream& in)
{
    record r{std::move(file), {}};
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        auto const space = line.find(' ');
        if (space == std::string::npos)
            continue;
        r.digests[line.substr(space + 1)] = std::stoull(line.substr(0, space), nullptr, 16);
    }
    return r;
}

inline std::string format_record(std::string const& header, std::vector<named_digest> const& entries)
{
    std::string out = header;
    for (auto const& e : entries)
        out += hex(e.value) + " " + e.name + "\n";
    return out;
}

struct records {
    record common;
    std::vector<record> platforms;
};

// <dir>/common.txt and every <dir>/platforms/*.txt, in name order.
inline records load_records(std::filesystem::path const& dir)
{
    auto const read = [](std::filesystem::path const& p, std::string name) {
        std::ifstream in(p);
        if (!in)
            throw std::runtime_error("cannot read the digest record " + p.string());
        return parse_record(std::move(name), in);
    };
    records r{read(dir / "common.txt", "digests/common.txt"), {}};
    std::vector<std::filesystem::path> files;
    for (auto const& e : std::filesystem::directory_iterator(dir / "platforms"))
        if (e.path().extension() == ".txt")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (auto const& p : files)
        r.platforms.push_back(read(p, "digests/platforms/" + p.filename().string()));
    return r;
}

struct verdict {
    std::vector<std::string> failures;   // each one a changed or missing digest, explained
    std::optional<record> platform;      // the record that holds this platform, if one does
    std::vector<std::string> unchecked;  // functions resting on an unrecorded platform
};

inline char const* const what_a_change_means =
    " A digest does not change by noise: this function now gives a different result or errno for at "
    "least one argument of the fixed set, here, than when the record was made on a machine that gives "
    "the same platform results. Find the change that did it. If the new results are intended, "
    "scripts/math-digest --accept rewrites this machine's records; recording a new platform "
    "(scripts/math-digest without --accept) never accepts a changed result.";

// A platform record holds this machine when every platform digest it has is
// the one measured here; a record may know only some of them.
inline bool holds_platform(record const& r, std::vector<named_digest> const& platform)
{
    bool any = false;
    for (auto const& p : platform) {
        auto const it = r.digests.find(p.name);
        if (it == r.digests.end())
            continue;
        if (it->second != p.value)
            return false;
        any = true;
    }
    return any;
}

inline verdict judge(measurement const& m, records const& recorded)
{
    verdict v;
    auto const compare = [&](named_digest const& got, record const& r, std::string const& meaning) {
        auto const it = r.digests.find(got.name);
        if (it == r.digests.end())
            v.failures.push_back(got.name + " has no digest in " + r.file + ".");
        else if (it->second != got.value)
            v.failures.push_back(got.name + ": digest " + hex(got.value) + " where " + r.file + " holds " +
                                 hex(it->second) + "." + meaning);
    };
    for (auto const& a : m.arguments)
        compare(a, recorded.common,
                " The argument set itself differs: the generator changed, or the compiler that built this "
                "test builds it differently. No function digest of that type means anything until it is "
                "the same again; fix the generator, do not record.");

    std::vector<record const*> holders;
    for (auto const& r : recorded.platforms)
        if (holds_platform(r, m.platform))
            holders.push_back(&r);
    if (holders.size() > 1)
        v.failures.push_back("both " + holders[0]->file + " and " + holders[1]->file +
                             " hold this platform: keep one of them.");
    else if (holders.size() == 1)
        v.platform = *holders.front();

    for (auto const& f : m.functions) {
        if (!rests_on_platform(f.name))
            compare(f, recorded.common, what_a_change_means);
        else if (v.platform)
            compare(f, *v.platform, what_a_change_means);
        else
            v.unchecked.push_back(f.name);
    }

    // A record entry that nothing measures any more is a function lost.
    auto const stale = [&](record const& r) {
        for (auto const& entry : r.digests) {
            auto const& name = entry.first;
            auto const named = [&](named_digest const& d) { return d.name == name; };
            if (std::none_of(m.arguments.begin(), m.arguments.end(), named) &&
                std::none_of(m.platform.begin(), m.platform.end(), named) &&
                std::none_of(m.functions.begin(), m.functions.end(), named))
                v.failures.push_back(name + " is in " + r.file + " but no longer measured.");
        }
    };
    stale(recorded.common);
    if (v.platform)
        stale(*v.platform);
    return v;
}

inline std::string unchecked_message(verdict const& v)
{
    std::string s = "Not checked on this platform: its log, log1p, exp, pow or sin give results that no record "
                    "in digests/platforms holds (the x87 unit's results differ between processors), and "
                    "these functions rest on them:";
    for (auto const& f : v.unchecked)
        s += " " + f;
    s += ". Every other function was checked. Record this platform with: scripts/math-digest";
    return s;
}

}  // namespace result_digest
