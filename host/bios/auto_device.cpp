#include "host/bios/auto_device.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "host/quote.h"

namespace host::bios {

std::string by_id_folder() {
    // Only the tests move the folder; a program running with raised
    // privileges never takes it from the environment.
    const char* test_folder = secure_getenv("VEXA_TEST_BY_ID_DIR");
    return test_folder && *test_folder ? test_folder : "/dev/serial/by-id";
}

std::vector<std::string> adapters_in(const std::string& folder) {
    std::vector<std::string> found;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return found;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string path = folder + "/" + entry->d_name;
        // A link left behind by an adapter that is gone leads nowhere.
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) found.push_back(path);
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

std::string pick_adapter(const std::string& port, Problem& problem) {
    const std::string folder = by_id_folder();
    const std::vector<std::string> found = adapters_in(folder);
    if (found.size() == 1) {
        std::fprintf(stderr, "%s: auto: %s, the one USB serial adapter plugged in\n", port.c_str(),
                     shown_path(found[0]).c_str());
        std::fflush(stderr);
        return found[0];
    }
    const std::string wait = "; VEXA opens the adapter once exactly one is plugged in";
    if (found.empty()) {
        problem.message = port + ": auto: no USB serial adapter is plugged in (none in " +
                          shown_path(folder) + ")" + wait;
        problem.alert = "[1][" + port + ": no USB serial adapter|is plugged in. It is opened|" +
                        "when one is.][ OK ]";
    } else {
        std::string names;
        for (const std::string& f : found) names += (names.empty() ? "" : ", ") + shown_path(f);
        problem.message = port + ": auto: " + std::to_string(found.size()) +
                          " USB serial adapters are plugged in (" + names +
                          "); give one with --com" + port.substr(3) +
                          " PATH, or unplug all but one" + wait;
        problem.alert = "[1][" + port + ": " + std::to_string(found.size()) +
                        " USB serial adapters|are plugged in. Unplug all|but one, or name it " +
                        "with|--com1 PATH.][ OK ]";
    }
    problem.message += ". Until then " + port + " reports errors.";
    return {};
}

}  // namespace host::bios
