// What vexa refuses at start, as a user meets it: a trace file it cannot
// write and a script it must not read, each an error with status 2 that
// names the path and the reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/harness.h"

namespace {

// Each test gets a fresh folder of good and awkward paths from the fixture, runs the real program
// there through run() and checks its exit status. The refusal tests then look in standard error
// for the path and reason, while the accepted trace is read back from disk. A run that outlasts
// this limit is killed and gives -1, so a hang on a FIFO fails the status check instead of
// blocking the suite.
constexpr int LONG_MS = 60000;

class Refusals : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char templ[] = "/tmp/vexa-refusals-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir_ = templ;
        // The temporary stream closes at the end of the statement, so the script is on disk before
        // any run.
        std::ofstream(dir_ + "/script.txt") << "wait 50\n";
        ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0644), 0);
        ASSERT_EQ(::mkdir((dir_ + "/folder").c_str(), 0755), 0);
        std::ofstream(dir_ + "/folder/theirs") << "theirs";
        ASSERT_EQ(::symlink("folder/theirs", (dir_ + "/link").c_str()), 0);
        // Link targets resolve from the link's own folder. Nothing creates folder/new, so if it
        // exists later, a run wrote through the link.
        ASSERT_EQ(::symlink("folder/new", (dir_ + "/dangling").c_str()), 0);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // vexa headless with no serial line of its own, plus extra options.
    int run(const std::vector<std::string>& extra, std::string& err) {
        std::vector<std::string> args = {"--headless", "--com1",    "loopback",     "--com2",
                                         "loopback",   "--rsc-dir", VEXA_BINARY_DIR};
        args.insert(args.end(), extra.begin(), extra.end());
        return e2e::run_vexa(dir_, args, "", err, LONG_MS);
    }

    std::string dir_;
};

TEST_F(Refusals, ATraceThatCannotBeWrittenIsAnErrorAtStart) {
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {"/nonexistent/x", "No such file or directory"},
        {dir_ + "/folder", "it is a folder"},
        {dir_ + "/fifo", "it is a FIFO"},  // and no wait for a reader
        {dir_ + "/link", "it is a symbolic link"},
        {dir_ + "/dangling", "it is a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string err;
        EXPECT_EQ(run({"--script", dir_ + "/script.txt", "--trace", c.path}, err), 2);
        EXPECT_NE(err.find("cannot record the trace in " + c.path + ": " + c.reason),
                  std::string::npos)
            << err;
    }
    EXPECT_EQ(e2e::slurp(dir_ + "/folder/theirs"), "theirs");  // nothing written where links lead
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/folder/new"));
}

TEST_F(Refusals, ATraceThatCanBeWrittenRecordsTheRun) {
    std::string err;
    EXPECT_EQ(run({"--script", dir_ + "/script.txt", "--trace", dir_ + "/trace.txt"}, err), 0)
        << err;
    std::string trace = e2e::slurp(dir_ + "/trace.txt");
    // rfind from position 0 can match only at the start, so this checks the trace's first line.
    EXPECT_EQ(trace.rfind("trace_start\n", 0), 0u);
    EXPECT_NE(trace.find("\nrsrc_load \"VEXA.RSC\"\n"), std::string::npos);
}

TEST_F(Refusals, AScriptThatMustNotBeReadIsAnErrorAtStart) {
    {
        // Each line is 1023 characters plus a newline, 1024 bytes; 5 * 1024 of them make 5 MiB,
        // past the 4 MiB limit. The inner scope closes the stream, so the whole file is written
        // before vexa opens it.
        std::ofstream long_script(dir_ + "/long.txt");
        std::string comment(1023, '#');
        for (int i = 0; i < 5 * 1024; ++i) long_script << comment << '\n';
    }
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {"/dev/zero", "the script is not a regular file"},
        {dir_ + "/fifo", "the script is not a regular file"},  // and no wait for a writer
        {dir_ + "/long.txt", "the script is longer than 4 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string err;
        EXPECT_EQ(run({"--script", c.path}, err), 2);
        EXPECT_NE(err.find(c.path + ": " + c.reason), std::string::npos) << err;
    }
}

}  // namespace
