// A quit while the line floods: every byte VEXA took from the line before
// the signal reaches the capture, and what it did not take is still on the
// line. The test holds a copy of VEXA's master of the pseudo-terminal, so
// the line outlives VEXA and what is left on it can be read afterwards:
// the capture and the rest together are exactly what was written. The
// same holds for the line log when VEXA is killed outright.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/bios/ports.h"
#include "tests/bios/log_reader.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/master_copy.h"

namespace {

using e2e::VexaRun;

constexpr int LONG_MS = 60000;

// Waits until the process is in the given state (T stopped, Z ended but
// not yet waited for); false after a minute.
bool reaches(pid_t pid, char state) {
    for (int i = 0; i < 60000; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == state)
            return true;
        usleep(1000);
    }
    return false;
}

bool stop(pid_t pid) { return kill(pid, SIGSTOP) == 0 && reaches(pid, 'T'); }

long file_size(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<long>(in.tellg()) : 0;
}

using e2e::Flood;
using e2e::kFloodPattern;

// Whether the capture or log (got) and what was left on the line after it
// are the flood exactly, as written.
void expect_the_flood(const std::string& got, int master, std::size_t written, const char* what) {
    ASSERT_LE(got.size(), written) << "more in the " << what << " than was sent";
    const std::string rest = e2e::read_until(master, written - got.size());
    EXPECT_EQ(got.size() + rest.size(), written)
        << "bytes taken from the line but not in the " << what;
    bool same = true;
    const std::string all = got + rest;
    for (std::size_t i = 0; i < all.size() && same; ++i)
        same = all[i] == kFloodPattern[i % kFloodPattern.size()];
    EXPECT_TRUE(same) << "the " << what << " and the rest of the line are the flood as it came";
}

TEST(QuitDuringAFlood, EveryByteTakenFromTheLineIsCapturedAndTheRestStaysOnIt) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        VexaRun run;
        ASSERT_TRUE(run.start("button OK\n" + e2e::start_capture("FLOOD.TXT") +
                              "snapshot ready.png\n"
                              "await never\n"))
            << run.stderr_text();
        ASSERT_TRUE(run.wait_for_file("ready.png", LONG_MS)) << run.stderr_text();
        E2E_COPY_MASTER(master, run.pid(), true);

        Flood flood(run.pty_path());
        const std::string capture = run.path("FLOOD.TXT");
        for (int i = 0; i < 60000 && file_size(capture) < (1 << 20); ++i) usleep(1000);
        ASSERT_TRUE(stop(run.pid()));
        kill(run.pid(), sig);
        kill(run.pid(), SIGCONT);
        // The flood goes on while VEXA ends, and stops once it has.
        ASSERT_TRUE(reaches(run.pid(), 'Z'));
        flood.end();
        EXPECT_EQ(run.wait_exit(LONG_MS), 0) << run.stderr_text();

        const std::string got = e2e::slurp(capture);
        EXPECT_GE(got.size(), std::size_t{1} << 20);
        expect_the_flood(got, master, flood.written(), "capture");
        ::close(master);
    }
}

// Bytes the host read while the screen manager ran a modal (a menu down, a
// window dragged) wait in the port; a quit then ends the modal, and at the
// accessory's next event wait it takes them into the capture first.
TEST(QuitDuringAModal, WhatThePortHoldsIsCapturedAndTheRestStaysOnTheLine) {
    struct Case {
        const char* what;
        const char* modal;
    };
    const Case cases[] = {
        {"a menu down", "move 88 9\n"},
        {"the window dragged", "press 360 37\nmove 300 200\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VexaRun run;
        ASSERT_TRUE(run.start("button OK\n" + e2e::start_capture("FLOOD.TXT") + c.modal +
                              "snapshot modal.png\nawait never\n"))
            << run.stderr_text();
        ASSERT_TRUE(run.wait_for_file("modal.png", LONG_MS)) << run.stderr_text();
        E2E_COPY_MASTER(master, run.pid(), true);
        // More than the kernel holds for the line: it all goes only if the
        // host reads the line while the modal runs.
        constexpr std::size_t kFlood = 256 * 1024;
        Flood flood(run.pty_path(), kFlood);
        for (int i = 0; i < 60000 && !flood.done(); ++i) usleep(1000);
        ASSERT_TRUE(flood.done()) << "the line was not read while the modal ran";
        kill(run.pid(), SIGTERM);
        EXPECT_EQ(run.wait_exit(LONG_MS), 0) << run.stderr_text();
        expect_the_flood(e2e::slurp(run.path("FLOOD.TXT")), master, kFlood, "capture");
        ::close(master);
    }
}

// A quit that comes inside the accessory's timed event wait (a script's
// quit, here) while the host has read bytes from the line: the wait ends
// with no event, the accessory takes them into the capture, then it quits.
// VEXA is stopped while the line fills, so the quit and the bytes come in
// the same wait.
TEST(QuitInsideTheEventWait, WhatThePortHoldsIsCapturedFirst) {
    VexaRun run;
    ASSERT_TRUE(run.start("button OK\n" + e2e::start_capture("FLOOD.TXT") +
                          "snapshot ready.png\nawait go\nquit\n"))
        << run.stderr_text();
    ASSERT_TRUE(run.wait_for_file("ready.png", LONG_MS)) << run.stderr_text();
    E2E_COPY_MASTER(master, run.pid(), true);
    ASSERT_TRUE(stop(run.pid()));
    constexpr std::size_t kBytes = 3000;  // less than one read takes
    Flood flood(run.pty_path(), kBytes);
    for (int i = 0; i < 60000 && !flood.done(); ++i) usleep(1000);
    ASSERT_TRUE(flood.done());
    run.release("go");
    kill(run.pid(), SIGCONT);
    EXPECT_EQ(run.wait_exit(LONG_MS), 0) << run.stderr_text();
    const std::string got = e2e::slurp(run.path("FLOOD.TXT"));
    EXPECT_EQ(got.size(), kBytes) << "the bytes read with the quit were not captured";
    expect_the_flood(got, master, kBytes, "capture");
    ::close(master);
}

// The bytes the process has had from read(2) on any descriptor so far
// (its rchar); -1 when the system does not tell.
long long bytes_read(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    for (std::string key; in >> key;) {
        long long value = -1;
        in >> value;
        if (key == "rchar:") return value;
    }
    return -1;
}

std::string logged_rx(const std::string& path) {
    std::vector<vexa_test::LogRecord> log;
    std::string error;
    EXPECT_TRUE(vexa_test::read_log(e2e::slurp(path), log, error)) << error;
    return vexa_test::log_stream(log, "COM1", "RX");
}

// The flood as the line log has it, and written: what the kernel took.
TEST(KillDuringAFlood, TheLogHoldsEveryByteTakenFromTheLine) {
    VexaRun run;
    ASSERT_TRUE(
        run.start("button OK\n"
                  "snapshot ready.png\n"
                  "await never\n",
                  {"--log", "line.log"}))
        << run.stderr_text();
    ASSERT_TRUE(run.wait_for_file("ready.png", LONG_MS)) << run.stderr_text();
    E2E_COPY_MASTER(master, run.pid(), true);
    // Nothing came on the line yet: what VEXA reads from here on is the flood.
    ASSERT_TRUE(stop(run.pid()));
    const long long read_before = bytes_read(run.pid());
    kill(run.pid(), SIGCONT);

    Flood flood(run.pty_path());
    const std::string log_path = run.path("line.log");
    for (int i = 0; i < 60000 && file_size(log_path) < (1 << 20); ++i) usleep(1000);
    // Stopped, VEXA has either logged every byte it read (all it read since
    // the flood began is the line's: nothing else is read in talk mode) or
    // it stands between a read and its record, a few instructions that no
    // file can help a kill there with: then at most one read is not in the
    // log yet. It is stopped a number of times, and killed at the first stop
    // after those that finds everything logged, with the flood still coming.
    constexpr int kStops = 20;
    bool caught = false;
    for (int i = 0; i < 20000 && !caught; ++i) {
        ASSERT_TRUE(stop(run.pid()));
        const long long read_now = bytes_read(run.pid());
        ASSERT_GE(read_now, 0) << "the system does not tell what a process read";
        const long long unlogged =
            read_now - read_before - static_cast<long long>(logged_rx(log_path).size());
        ASSERT_GE(unlogged, 0) << "more logged than read";
        ASSERT_LE(unlogged, host::kReadChunk) << "more than one read of the line is not in the log";
        caught = i >= kStops && unlogged == 0;
        if (!caught) {
            kill(run.pid(), SIGCONT);
            usleep(1000);  // let it go on: a stop at once may find it where it was
        }
    }
    EXPECT_TRUE(caught) << "VEXA was never found with every byte it read in the log";
    kill(run.pid(), SIGKILL);
    ASSERT_TRUE(reaches(run.pid(), 'Z'));
    flood.end();
    EXPECT_EQ(run.wait_exit(LONG_MS), 128 + SIGKILL);

    const std::string got = logged_rx(log_path);
    EXPECT_GE(got.size(), std::size_t{1} << 20);
    expect_the_flood(got, master, flood.written(), "log");
    ::close(master);
}

}  // namespace
