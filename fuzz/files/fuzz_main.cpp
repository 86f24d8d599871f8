// One libFuzzer target: the entry named at build time; a broken rule stops the run.
#include <cstdio>
#include <cstdlib>

#include "fuzz/files/entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string problem = vexa_fuzz::VEXA_FUZZ_ENTRY(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
