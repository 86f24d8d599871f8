// A line that keeps its pace whatever the reader does, as a UART does: a
// writer that never waits for the reader (what the kernel does not take is
// lost, as an overrun loses it). While a dialog is up or the Vexa window
// is closed the host still reads the line, so the capture holds all of it.
// The hold is short and the pace fast in proportion (far more than the
// kernel holds for the line comes meanwhile); the test waits for the bytes,
// not the clock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/e2e/harness.h"

namespace {

using e2e::VexaRun;

constexpr int LONG_MS = 60000;
constexpr std::size_t kFeed = 512 * 1024;  // more than the kernel holds for a line
constexpr std::size_t kPiece = 1024;       // one piece a millisecond: 1 MB/s

long file_size(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<long>(in.tellg()) : 0;
}

// Writes the feed at its pace to the line without waiting for the reader:
// how many bytes the kernel did not take (lost).
std::size_t paced_write(const std::string& pty_path, const std::string& feed) {
    const int line = ::open(pty_path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    if (line < 0) return feed.size();
    std::size_t lost = 0;
    for (std::size_t at = 0; at < feed.size(); at += kPiece) {
        const std::size_t piece = std::min(kPiece, feed.size() - at);
        const ssize_t n = ::write(line, feed.data() + at, piece);
        lost += piece - static_cast<std::size_t>(n > 0 ? n : 0);
        usleep(1000);
    }
    ::close(line);
    return lost;
}

TEST(PacedLine, NothingIsLostWhileADialogIsUpOrTheWindowIsClosed) {
    struct Case {
        const char* what;
        const char* hold;     // the script from the capture to the hold
        const char* release;  // what ends the hold
    };
    const Case cases[] = {
        {"a dialog up", "menu Settings \"Line options...\"\n", "button Cancel\n"},
        {"the window closed", "menu File \"Close window\"\n",
         "menu Desk Vexa\nwait 300\nbutton OK\n"},
    };
    std::string feed;
    for (int i = 0; feed.size() < kFeed; ++i)
        feed += "paced line " + std::to_string(i) + " abcdefghijklmnopqrstuvwxyz\n";
    // One byte past a whole number of the capture's blocks: once it came,
    // every block before it is in the file.
    feed.resize(kFeed + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VexaRun run;
        ASSERT_TRUE(run.start("button OK\n" + e2e::start_capture("PACED.TXT") + c.hold +
                              "snapshot held.png\nawait fed\n" + c.release + "await done\n"))
            << run.stderr_text();
        ASSERT_TRUE(run.wait_for_file("held.png", LONG_MS)) << run.stderr_text();
        EXPECT_EQ(paced_write(run.pty_path(), feed), 0u) << "the line was not read meanwhile";
        run.release("fed");
        const std::string capture = run.path("PACED.TXT");
        for (int i = 0; i < 60000 && file_size(capture) < static_cast<long>(kFeed); ++i)
            usleep(1000);
        run.release("done");
        EXPECT_EQ(run.wait_exit(LONG_MS), 0) << run.stderr_text();
        const std::string got = e2e::slurp(capture);
        EXPECT_EQ(got.size(), feed.size());  // the last byte's block is written at the end
        EXPECT_TRUE(got == feed) << "the capture is not the feed";
    }
}

}  // namespace
