// A quit while the line floods: every byte VEXA read from the line before
// the signal reaches the capture. The bytes it read are known exactly: the
// process is stopped, the kernel's count of what it read taken from /proc,
// then it is signalled. The line is read by a thread of its own, so what
// the other threads read is the line's; the main thread's reads (files, the
// signals of the waits) are left out.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "tests/e2e/harness.h"

namespace {

using e2e::VexaRun;

constexpr int LONG_MS = 60000;

// Bytes read so far, as the kernel counts them, from an io file of /proc.
long long rchar_of(const std::string& path) {
    std::ifstream io(path);
    std::string key;
    long long value = -1;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

// Bytes read by the process's threads other than its main thread (those
// that ended included), so far.
long long bytes_read_by(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const long long all = rchar_of(proc + "/io");
    const long long main_thread = rchar_of(proc + "/task/" + std::to_string(pid) + "/io");
    return all < 0 || main_thread < 0 ? -1 : all - main_thread;
}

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

// A line of the flood; no CR, so the capture holds the bytes as they came.
const std::string pattern = "the flood goes on and on, 0123456789 abcdefghijklmnopqrstuvwxyz\n";

TEST(QuitDuringAFlood, EveryByteReadBeforeTheSignalIsCaptured) {
    // The leak check reads files of /proc as the program ends: off, so that
    // what the program reads is the line and nothing else.
    setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        VexaRun run;
        ASSERT_TRUE(
            run.start("wait 300\n"
                      "button OK\n"
                      "menu File \"Echo to file...\"\n"
                      "wait 200\n"
                      "type \"FLOOD.TXT\"\n"
                      "button OK\n"
                      "snapshot ready.png\n"
                      "await never\n"))
            << run.stderr_text();
        ASSERT_TRUE(run.wait_for_file("ready.png", LONG_MS)) << run.stderr_text();
        ASSERT_TRUE(stop(run.pid()));
        const long long before = bytes_read_by(run.pid());
        kill(run.pid(), SIGCONT);

        std::atomic<bool> flooding{true};
        std::thread flood([&] {
            // Pieces of a size that reads of the line do not divide evenly,
            // so a drain's bound may fall inside what one read brought.
            std::string chunk;
            while (chunk.size() < 1500) chunk += pattern;
            // Ends when VEXA is gone and the line with it.
            while (flooding && run.write_peer(chunk)) {
            }
        });
        const std::string capture = run.path("FLOOD.TXT");
        for (int i = 0; i < 60000 && file_size(capture) < (1 << 20); ++i) usleep(1000);
        ASSERT_TRUE(stop(run.pid()));
        const long long read = bytes_read_by(run.pid()) - before;
        kill(run.pid(), sig);
        kill(run.pid(), SIGCONT);
        // What it read in all, once it has ended and before it is waited for.
        ASSERT_TRUE(reaches(run.pid(), 'Z'));
        const long long read_in_all = bytes_read_by(run.pid()) - before;
        flooding = false;
        EXPECT_EQ(run.wait_exit(LONG_MS), 0) << run.stderr_text();
        flood.join();

        const std::string got = e2e::slurp(capture);
        EXPECT_GT(read, 0);
        const long long captured = static_cast<long long>(got.size());
        EXPECT_GE(captured, read) << "bytes read before the signal but not captured";
        // Beyond the line, only the reading thread's wake-ups (to stop
        // reading, then to end) are read.
        constexpr long long kWakeBytes = 16;
        EXPECT_GE(captured, read_in_all - kWakeBytes) << "bytes read but not captured";
        bool same = true;
        for (std::size_t i = 0; i < got.size() && same; ++i)
            same = got[i] == pattern[i % pattern.size()];
        EXPECT_TRUE(same) << "the capture is the flood as it came";
    }
}

}  // namespace
