// A BIOS call that blocks keeps the window alive: what the user does
// meanwhile is queued for the program, not held back until the call ends.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/bios/ports.h"
#include "host/display/display.h"
#include "host/host.h"
#include "pc/bios.h"

namespace {

constexpr uint16_t kTimedOut = 0x8000;

TEST(BlockingReceive, QueuesWhatTheScriptTypesMeanwhile) {
    char dir[] = "keep_alive_test.XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string script = std::filesystem::absolute(dir).string() + "/script.txt";
    // The long wait keeps the script, and so the run, from ending.
    std::ofstream(script) << "key a\nwait 600000\n";
    host::Config c;
    c.headless = true;
    c.script = script;
    c.com[0] = {host::PortSpec::Kind::Pty, {}};
    c.com[1] = {host::PortSpec::Kind::None, {}};
    c.resource_dir = VEXA_BINARY_DIR;
    host::host_init(c);
    // Long enough that the receive surely waits a slice or more, even on a
    // loaded machine.
    host::bios_set_wait_limits(500, 500);
    bios_serial_init(0, 0xE3);
    ASSERT_TRUE(host::events().empty()) << "nothing looked at the script yet";

    EXPECT_NE(bios_serial_receive(0) & kTimedOut, 0) << "nobody sends on the line";
    ASSERT_FALSE(host::events().empty()) << "the key waited for the receive to end";
    EXPECT_EQ(host::events().front().kind, host::InputEvent::Kind::Key);
    EXPECT_EQ(host::events().front().key & 0xFF, 'a');

    host::host_shutdown();
    std::filesystem::remove_all(dir);
}

}  // namespace
