// rscbuild: writes a GEM resource file (PC byte order) from its readable source.
//
//   rscbuild SOURCE OUTPUT
//
// Errors go to standard error as "SOURCE:LINE: message"; the exit status is
// then 1 and OUTPUT is left as it was.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "rsc/rsc_source.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: rscbuild SOURCE OUTPUT\n");
        return 2;
    }
    const std::string source = argv[1], output = argv[2];
    std::optional<rsctool::Model> model = rsctool::parse_source_file(source, "rscbuild");
    if (!model) return 1;
    std::string error;
    std::vector<uint8_t> bytes = rsctool::write_binary(*model, error);
    if (bytes.empty()) {
        std::fprintf(stderr, "%s: %s\n", source.c_str(), error.c_str());
        return 1;
    }
    // Written beside the target and renamed, so a failed build never leaves half a file.
    const std::string temp = output + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            std::fprintf(stderr, "rscbuild: %s: cannot be written\n", temp.c_str());
            std::remove(temp.c_str());
            return 1;
        }
    }
    if (std::rename(temp.c_str(), output.c_str()) != 0) {
        std::fprintf(stderr, "rscbuild: %s: cannot be written\n", output.c_str());
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
