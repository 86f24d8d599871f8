// Every #include between folders of the tree, checked against the layers:
// the program's chain (each folder uses only the folders below it), the
// platform's declarations under it, and the host beside it, which never
// includes the program (nor the program the host).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/files/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A part of the tree (a folder, or a folder inside one) and what its files
// may include besides the part itself: a part, or one header by its path.
// A file belongs to the longest part that holds it; "*" may include anything.
struct Rule {
    const char* part;
    std::vector<std::string> may_use;
};

// The host's base: configuration, call recording, waiting, file checks,
// user text in messages. Every part of the host builds on it and on nothing
// beside itself.
const std::vector<std::string> kHostBase = {"host/host.h", "host/trace.h", "host/wait.h",
                                            "host/regular_file.h", "host/quote.h"};

std::vector<std::string> host_base_and(std::vector<std::string> more) {
    more.insert(more.end(), kHostBase.begin(), kHostBase.end());
    return more;
}

const std::vector<Rule> kRules = {
    // The program, top to bottom.
    {"app", {"dialogs", "serial", "files", "view", "common", "gem", "pc"}},
    {"dialogs", {"serial", "files", "view", "common", "gem", "pc"}},
    {"serial", {"files", "view", "common", "gem", "pc"}},
    {"files", {"view", "common", "gem", "pc"}},
    {"view", {"common", "gem", "pc"}},
    {"common", {"gem", "pc"}},
    // The platform's declarations.
    {"gem", {}},
    {"pc", {}},
    // The platform itself. Its top folder puts the parts together (host_init,
    // main); the base under them, and the parts above it: the BIOS, DOS and
    // the VDI beside each other, the display showing the VDI's screen, the
    // AES reading the display's input and drawing with the VDI.
    {"host", {"gem", "pc"}},
    {"host/host.h", host_base_and({})},
    {"host/trace.h", host_base_and({})},
    {"host/trace.cpp", host_base_and({})},
    {"host/wait.h", host_base_and({})},
    {"host/wait.cpp", host_base_and({})},
    {"host/regular_file.h", host_base_and({})},
    {"host/regular_file.cpp", host_base_and({})},
    {"host/quote.h", host_base_and({})},
    {"host/quote.cpp", host_base_and({})},
    {"host/vdi", host_base_and({"gem"})},
    {"host/display", host_base_and({"host/vdi"})},
    {"host/aes", host_base_and({"host/display", "host/vdi", "gem"})},
    {"host/bios", host_base_and({"gem", "pc"})},
    {"host/dos", host_base_and({"pc"})},
    // The resource tools build on the host's resource format.
    {"rsc", {"gem", "host"}},
    // Tests, benchmarks and fuzz targets reach into every part.
    {"tests", {"*"}},
    {"bench", {"*"}},
    {"fuzz", {"*"}},
};

struct Violation {
    std::string file;  // path from the top of the tree
    int line;
    std::string what;
};

// "a/b" holds "a/b" and "a/b/c.h", not "a/bc.h".
bool holds(const std::string& part, const std::string& path) {
    return path == part || (path.size() > part.size() && path.compare(0, part.size(), part) == 0 &&
                            path[part.size()] == '/');
}

const Rule* rule_of(const std::vector<Rule>& rules, const std::string& path) {
    const Rule* best = nullptr;
    for (const Rule& r : rules)
        if (holds(r.part, path) &&
            (!best || std::string(r.part).size() > std::string(best->part).size()))
            best = &r;
    return best;
}

bool allowed(const Rule& rule, const std::string& header) {
    if (holds(rule.part, header)) return true;
    return std::any_of(rule.may_use.begin(), rule.may_use.end(),
                       [&](const std::string& use) { return use == "*" || holds(use, header); });
}

bool is_source(const std::string& name) {
    const std::string ext = fs::path(name).extension().string();
    return ext == ".cpp" || ext == ".h" || ext == ".cc" || ext == ".hpp";
}

// The files git keeps under top: nothing a build (in build/ or any other
// folder) or an editor leaves there. Empty with why on failure.
std::vector<std::string> tracked_files(const fs::path& top, std::string& why) {
    const std::string command = "git -C '" + top.string() + "' ls-files -z 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        why = "cannot run git";
        return {};
    }
    std::string out;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    if (::pclose(pipe) != 0) {
        why = "git ls-files failed: " + out;
        return {};
    }
    std::vector<std::string> files;
    for (std::size_t at = 0, end; (end = out.find('\0', at)) != std::string::npos; at = end + 1)
        files.push_back(out.substr(at, end - at));
    return files;
}

// The tree's own top folders: an include in angle brackets that starts with
// one of them is one of the tree's headers all the same.
bool names_the_tree(const std::vector<Rule>& rules, const std::string& header) {
    const std::string first = header.substr(0, header.find('/'));
    if (first == header) return false;
    return std::any_of(rules.begin(), rules.end(), [&](const Rule& r) {
        const std::string part = r.part;
        return part.substr(0, part.find('/')) == first;
    });
}

// Every C++ file git tracks under top, each include of the tree's headers
// (quoted, or in angle brackets naming a folder of the tree) that its part
// may not use.
std::vector<Violation> check_tree(const fs::path& top, const std::vector<Rule>& rules) {
    static const std::regex include_line(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Violation> found;
    std::string why;
    std::vector<std::string> files = tracked_files(top, why);
    if (!why.empty()) return {{top.string(), 0, why}};
    std::erase_if(files, [](const std::string& f) { return !is_source(f); });
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        const Rule* rule = rule_of(rules, file);
        if (!rule) {
            found.push_back({file, 0, "is in no part of the include rules"});
            continue;
        }
        std::ifstream in(top / file);
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            std::smatch m;
            if (!std::regex_search(text, m, include_line)) continue;
            const std::string header = m[2].str();
            if (m[1].str() == "<" && !names_the_tree(rules, header)) continue;
            if (!allowed(*rule, header))
                found.push_back(
                    {file, line,
                     "includes \"" + header + "\", which " + rule->part + " may not use"});
        }
    }
    return found;
}

// A small tree of its own for the checker: git tracks what is there now.
void track(const std::string& dir) {
    const std::string command = "git -C '" + dir + "' init -q && git -C '" + dir + "' add -A";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string report(const std::vector<Violation>& found) {
    std::string out;
    for (const Violation& v : found)
        out += v.file + ":" + std::to_string(v.line) + ": " + v.what + "\n";
    return out;
}

TEST(IncludeEdges, TheTreeKeepsItsLayers) {
    std::string why;
    const std::vector<std::string> files = tracked_files(VEXA_SOURCE_DIR, why);
    ASSERT_TRUE(why.empty()) << why;
    ASSERT_NE(std::find(files.begin(), files.end(), "host/aes/alert.cpp"), files.end());
    const std::vector<Violation> found = check_tree(VEXA_SOURCE_DIR, kRules);
    EXPECT_TRUE(found.empty()) << report(found);
}

// The checker on a small tree: each include against the layers is named
// with its file and line; everything else passes.
TEST(IncludeEdges, NamesEachEdgeAgainstTheLayers) {
    vexa_test::TempDir dir;
    struct Case {
        const char* file;
        const char* text;
        int bad_line;  // 0: nothing to report
    };
    const Case cases[] = {
        {"app/a.cpp",
         "#include \"app/a.h\"\n#include \"common/globals.h\"\n#include \"gem/aes.h\"\n", 0},
        {"view/up.cpp", "#include <cstdint>\n\n#include \"app/globals.h\"\n", 3},
        {"common/up.h", "#pragma once\n#  include \"view/ring.h\"\n", 2},
        {"files/sideways.cpp", "#include \"view/ring.h\"\n#include \"serial/port.h\"\n", 2},
        {"serial/host.cpp", "#include \"host/host.h\"\n", 1},
        {"host/aes/prog.cpp", "#include \"host/host.h\"\n#include \"app/app.h\"\n", 2},
        {"host/pcb.cpp", "#include \"pc/bios.h\"\n// #include \"app/app.h\"\n", 0},
        {"host/bios/pump.cpp", "#include \"host/wait.h\"\n#include \"host/display/display.h\"\n",
         2},
        {"host/aes/ports.cpp",
         "#include \"host/display/display.h\"\n#include \"host/bios/ports.h\"\n", 2},
        {"host/display/up.cpp",
         "#include \"host/vdi/framebuffer.h\"\n#include \"host/aes/manager.h\"\n", 2},
        {"host/wait.cpp", "#include \"host/wait.h\"\n#include \"host/display/display.h\"\n", 2},
        {"host/dos/files.cpp", "#include \"pc/dos.h\"\n#include \"host/trace.h\"\n", 0},
        {"gem/vdi.h", "#include \"gem/aes.h\"\n#include \"pc/dos.h\"\n", 2},
        {"view/viewer.cpp", "#include \"view/ring.h\"\n#include \"viewer/x.h\"\n", 2},
        {"tests/t.cpp", "#include \"app/app.h\"\n#include \"host/host.h\"\n", 0},
        // Angle brackets: the tree's headers are checked, the system's not.
        {"view/angle.cpp", "#include <cstdint>\n#include <app/app.h>\n#include <sys/stat.h>\n", 2},
        {"host/dos/angle.cpp", "#include <SDL.h>\n#include <host/vdi/framebuffer.h>\n", 2},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        fs::create_directories(fs::path(dir.path()) / fs::path(c.file).parent_path());
        vexa_test::write_file(dir.file(c.file), c.text);
        if (c.bad_line) expected.push_back(std::string(c.file) + ":" + std::to_string(c.bad_line));
    }
    // A C++ file outside every part is reported as such, not passed over.
    vexa_test::write_file(dir.file("loose.cpp"), "#include \"app/app.h\"\n");
    expected.push_back("loose.cpp:0");
    track(dir.path());
    // Nothing git does not track is looked at: a build folder of any name.
    for (const char* build : {"build/view", "build-release/view", "view/.cache"}) {
        fs::create_directories(fs::path(dir.path()) / build);
        vexa_test::write_file(dir.file(std::string(build) + "/gen.cpp"),
                              "#include \"app/app.h\"\n");
    }

    std::vector<std::string> reported;
    for (const Violation& v : check_tree(dir.path(), kRules))
        reported.push_back(v.file + ":" + std::to_string(v.line));
    std::sort(reported.begin(), reported.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(reported, expected);
}

// A part inside a part keeps its own, narrower rule: the longest part that
// holds a file decides, whatever the order of the table.
TEST(IncludeEdges, TheInnermostPartDecides) {
    vexa_test::TempDir dir;
    std::vector<Rule> rules = kRules;
    rules.push_back(Rule{"view/inner", {"common/globals.h", "gem"}});
    fs::create_directories(fs::path(dir.path()) / "view/inner");
    vexa_test::write_file(dir.file("view/inner/a.cpp"),
                          "#include \"view/inner/a.h\"\n#include \"common/globals.h\"\n"
                          "#include \"common/globals.hh\"\n#include \"view/ring.h\"\n");
    vexa_test::write_file(dir.file("view/b.cpp"), "#include \"view/inner/a.h\"\n");
    track(dir.path());

    std::vector<std::string> reported;
    for (const Violation& v : check_tree(dir.path(), rules))
        reported.push_back(v.file + ":" + std::to_string(v.line));
    EXPECT_EQ(reported, (std::vector<std::string>{"view/inner/a.cpp:3", "view/inner/a.cpp:4"}));
}

}  // namespace
