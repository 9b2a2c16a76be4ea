// The inline chains that `llvm-symbolizer --inlining` gives for addresses of
// one module, for the tests that hold ours against them.
#pragma once

#include <kelvo/stacktrace/inline_chain.hpp>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace stacktrace_test {

// One chain per address, innermost first; "??" becomes empty, the column goes.
inline std::vector<std::vector<kelvo::stacktrace::inline_frame>> ask_llvm_symbolizer(
    std::string const& module, std::vector<std::uintptr_t> const& addresses)
{
    std::string command = "llvm-symbolizer --inlining --obj='" + module + "'";
    for (std::uintptr_t a : addresses) {
        // A 64-bit address takes at most 20 bytes here: the space, "0x", 16 digits and the
        // terminating null.
        char text[32];
        std::snprintf(text, sizeof text, " 0x%" PRIxPTR, a);
        command += text;
    }
    std::vector<std::vector<kelvo::stacktrace::inline_frame>> chains;
    FILE* const pipe = ::popen(command.c_str(), "r");
    // popen starts a shell, so a missing tool does not show here: it prints no answers, and the
    // result is empty in that case too.
    if (pipe == nullptr)
        return chains;
    // Each address's answer: function and "file:line:column" lines, then an
    // empty line.
    std::vector<std::string> block;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        std::string line = buffer;
        // fgets keeps the newline; without it, the line that ends an answer becomes the empty
        // string tested below.
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (!line.empty()) {
            block.push_back(line);
            continue;
        }
        std::vector<kelvo::stacktrace::inline_frame> chain;
        // Lines are taken in pairs, and the bound leaves out a last line without a partner.
        for (std::size_t i = 0; i + 1 < block.size(); i += 2) {
            std::string location = block[i + 1];
            location.erase(location.rfind(':'));
            std::size_t const colon = location.rfind(':');
            std::string const file = location.substr(0, colon);
            chain.push_back(
                {block[i] == "??" ? "" : block[i], file == "??" ? "" : file, std::stoul(location.substr(colon + 1))});
        }
        // Only an empty line stores a chain, so chains stay in the order of the addresses.
        chains.push_back(chain);
        block.clear();
    }
    ::pclose(pipe);
    return chains;
}

inline bool same_chain(std::vector<kelvo::stacktrace::inline_frame> const& a,
                       std::vector<kelvo::stacktrace::inline_frame> const& b)
{
    // With both ends given, chains of different length compare unequal instead of one being read
    // past its end.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](auto const& x, auto const& y) {
        return x.function == y.function && x.file == y.file && x.line == y.line;
    });
}

inline std::string text_of(std::vector<kelvo::stacktrace::inline_frame> const& chain)
{
    std::string text;
    for (auto const& e : chain)
        text += "  " + e.function + " at " + e.file + ":" + std::to_string(e.line) + "\n";
    return text;
}

}  // namespace stacktrace_test
