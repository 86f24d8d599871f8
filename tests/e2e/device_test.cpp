// A device that appears while the headless script waits is opened at once:
// the watch on its path is in the host's one wait, whatever waits.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "tests/bios/socat_device.h"
#include "tests/e2e/harness.h"

namespace {

using e2e::VexaRun;

constexpr int LONG_MS = 60000;

TEST(DeviceDuringAWait, IsOpenedAsItAppears) {
    char dir[] = "/tmp/vexa-appear-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/ttyUSB0";
    VexaRun run;
    // The script's wait outlasts the test by far.
    ASSERT_TRUE(
        run.start("wait 300\nbutton OK\nsnapshot ready.png\nwait 3600000\n", {"--com2", path}))
        << run.stderr_text();
    ASSERT_TRUE(run.wait_for_file("ready.png", LONG_MS)) << run.stderr_text();
    vexa_test::SocatDevice device(path);
    ASSERT_TRUE(device.plug_in()) << "socat is needed (scripts/deps.sh installs it)";
    // What the host tells as it opens the device: "COM2: PATH 9600 8N1".
    const std::string back = "COM2: " + path + " ";
    bool opened = false;
    for (int i = 0; i < LONG_MS / 10 && !opened; ++i) {
        opened = run.stderr_text().find(back) != std::string::npos;
        if (!opened) usleep(10000);
    }
    EXPECT_TRUE(opened) << run.stderr_text();
    kill(run.pid(), SIGTERM);
    EXPECT_EQ(run.wait_exit(LONG_MS), 0) << run.stderr_text();
    device.pull_out();
    rmdir(dir);
}

}  // namespace
