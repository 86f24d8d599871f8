// rscdump: prints a GEM resource file (PC byte order) as readable source.
//
//   rscdump FILE
//
// The file is checked as the loader checks it; a file the loader would
// refuse is reported on standard error (exit status 1) and nothing is printed.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rsc/rsc_source.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: rscdump FILE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "rscdump: %s: cannot be read\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    std::string error;
    std::optional<rsctool::Model> model = rsctool::read_binary(bytes, error);
    if (!model) {
        std::fprintf(stderr, "rscdump: %s: not a sound resource file: %s\n", argv[1],
                     error.c_str());
        return 1;
    }
    std::string text = rsctool::print_source(*model);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::ferror(stdout) ? 1 : 0;
}
