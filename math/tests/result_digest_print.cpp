// Prints the digest record (result_digests.inc) of the libraries it runs
// against; scripts/math-digest writes it into the tree.
#include "result_digest.hpp"

#include <cstdio>

int main()
{
    std::printf("// Recorded by scripts/math-digest: one digest of results and errno per\n"
                "// exported function. A changed line is a changed result.\n");
    for (auto const& d : result_digest::all_digests())
        std::printf("{\"%s\", 0x%016llxu},\n", d.name.c_str(), static_cast<unsigned long long>(d.value));
}
