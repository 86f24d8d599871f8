// An install into a fresh prefix, moved elsewhere afterwards, runs with
// nothing of the build tree: the version, and a headless script that needs
// VEXA.RSC from the prefix's share/vexa/.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/tool/command.h"

namespace {

using tooltest::Result;
using tooltest::run;

namespace fs = std::filesystem;

// The install is done once and shared by the whole suite. Tests read the moved copy through
// prefix() and put their own files under work(), so they do not depend on each other's order.
class Installed : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new tooltest::TempDir;
        // This step only copies what is already built, so the build tree must be complete before
        // the suite runs.
        Result r = run({"cmake", "--install", VEXA_BINARY_DIR, "--prefix", *dir_ / "prefix"});
        // A failure returns from here, before the rename, which would throw if there were no
        // prefix folder.
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        // Moved after the install: nothing may point back at where it went.
        fs::rename(*dir_ / "prefix", *dir_ / "moved");
        fs::create_directory(*dir_ / "work");
    }
    static void TearDownTestSuite() {
        // Deleting the object removes the install and the work files with it.
        delete dir_;
        dir_ = nullptr;
    }
    static std::string prefix(const std::string& name) { return *dir_ / ("moved/" + name); }
    static std::string work(const std::string& name) { return *dir_ / ("work/" + name); }
    static tooltest::TempDir* dir_;
};

tooltest::TempDir* Installed::dir_ = nullptr;

TEST_F(Installed, EveryFileIsInItsPlace) {
    for (const char* f :
         {"bin/vexa", "share/vexa/VEXA.RSC", "share/man/man1/vexa.1.gz", "share/doc/vexa/copyright",
          "share/doc/vexa/changelog.gz", "share/applications/vexa.desktop",
          "share/icons/hicolor/16x16/apps/vexa.png", "share/icons/hicolor/32x32/apps/vexa.png",
          "share/icons/hicolor/48x48/apps/vexa.png", "share/icons/hicolor/64x64/apps/vexa.png",
          "share/bash-completion/completions/vexa"})
        EXPECT_TRUE(fs::is_regular_file(prefix(f))) << f;
    // The resource file must be in share/vexa only; a copy beside the program could hide a failure
    // to look there.
    EXPECT_FALSE(fs::exists(prefix("bin/VEXA.RSC")));
}

TEST_F(Installed, VersionRuns) {
    Result r = run({prefix("bin/vexa"), "--version"}, work(""));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "vexa " VEXA_VERSION "\n");
}

TEST_F(Installed, HeadlessScriptRunsWithTheInstalledResourceFile) {
    // The script's name and the snapshot's are relative, and the run below starts in the work
    // folder, so both files lie there.
    tooltest::spit(work("hello.txt"),
                   "wait 300\n"
                   "button OK\n"
                   "type \"hello\"\n"
                   "key Return\n"
                   "wait 300\n"
                   "snapshot hello.png\n"
                   "quit\n");
    // The loopback device spares the test any serial hardware, and the script's own quit ends the
    // run.
    Result r = run(
        {prefix("bin/vexa"), "--headless", "--open", "--com1", "loopback", "--script", "hello.txt"},
        work(""));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(fs::is_regular_file(work("hello.png")));
}

TEST_F(Installed, ManPageRendersFromThePrefix) {
    // The fixed width keeps the line breaks the same on every terminal; otherwise the phrase
    // searched for could be split over two lines.
    Result r = run({"man", "-l", prefix("share/man/man1/vexa.1.gz")}, "", {"MANWIDTH=80"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("serial-line terminal in a GEM window"), std::string::npos) << r.out;
}

// scripts/install reads its arguments before it builds anything, so a
// mistake costs nothing.
struct ScriptCase {
    std::vector<std::string> args;
    int status;
    std::string err;  // stderr contains this
};

void PrintTo(const ScriptCase& c, std::ostream* os) {
    *os << "scripts/install";
    for (const std::string& a : c.args) *os << " '" << a << "'";
}

class InstallScript : public testing::TestWithParam<ScriptCase> {};

TEST_P(InstallScript, RefusesABadCommandLineBeforeBuilding) {
    const ScriptCase& c = GetParam();
    std::vector<std::string> argv = {VEXA_SOURCE_DIR "/scripts/install"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Result r = run(argv);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    // Empty stdout shows that the script refused before any build step printed something.
    EXPECT_EQ(r.out, "");
}

// The first three rows give the folder as missing, empty after the equals sign and empty as a word
// of its own, and all must get the same message. In the last row /tmp/x is taken as the value of
// --prefix, so only "extra" is refused.
const ScriptCase script_cases[] = {
    {{"--prefix"}, 2, "--prefix needs a folder"},
    {{"--prefix="}, 2, "--prefix needs a folder"},
    {{"--prefix", ""}, 2, "--prefix needs a folder"},
    {{"--bogus"}, 2, "unknown argument '--bogus'"},
    {{"--prefix", "/tmp/x", "extra"}, 2, "unknown argument 'extra'"},
};

INSTANTIATE_TEST_SUITE_P(Arguments, InstallScript, testing::ValuesIn(script_cases));

}  // namespace
