// The README's commands as a newcomer pastes them: every fenced block marked
// to be run (an HTML comment "<!-- runs in the tests -->" on the line before
// its fence) runs in order in a fresh folder, with the built vexa first on
// PATH, and must succeed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/tool/command.h"

namespace {

const char marker[] = "<!-- runs in the tests -->";

// The marked blocks' lines, one block after another.
std::vector<std::string> marked_blocks(const std::string& text) {
    std::vector<std::string> blocks;
    std::istringstream in(text);
    std::string line;
    bool marked = false, inside = false;
    while (std::getline(in, line)) {
        bool fence = line.rfind("```", 0) == 0;
        if (inside) {
            if (fence)
                inside = false;
            else
                blocks.back() += line + "\n";
        } else if (fence && marked) {
            inside = true;
            blocks.emplace_back();
        }
        if (!inside) marked = line == marker;
    }
    return blocks;
}

TEST(Readme, MarkedCommandsRunAsWritten) {
    std::vector<std::string> blocks = marked_blocks(tooltest::slurp(VEXA_SOURCE_DIR "/README.md"));
    ASSERT_FALSE(blocks.empty()) << "no block of the README is marked to run";
    std::string script = "set -euo pipefail\n";
    for (const std::string& b : blocks) script += b;
    tooltest::TempDir dir;
    tooltest::Result r = tooltest::run({"bash", "--norc", "--noprofile", "-c", script}, dir.path(),
                                       {"PATH=" VEXA_BINARY_DIR ":/usr/local/bin:/usr/bin:/bin"});
    EXPECT_EQ(r.status, 0) << script << "\nstdout:\n" << r.out << "\nstderr:\n" << r.err;
}

// The reader: a marker that is not right before a fence marks nothing, and
// an unmarked block is not run.
TEST(Readme, OnlyTheBlockRightAfterAMarkerIsTaken) {
    std::string text = std::string(marker) +
                       "\n```sh\necho one\n```\n"
                       "```sh\necho two\n```\n" +
                       marker + "\ntext between\n```sh\necho three\n```\n" + marker +
                       "\n```\necho four\necho five\n```\n";
    std::vector<std::string> got = marked_blocks(text);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "echo one\n");
    EXPECT_EQ(got[1], "echo four\necho five\n");
}

}  // namespace
