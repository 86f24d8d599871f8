// A quit while the serial port holds bytes read from the device that the
// accessory has not taken yet (its drain ended at the bound): the
// accessory's next timed wait ends at once so it can take them, nothing more
// is read from the device, and only then does the quit go on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gem/accessory.h"
#include "gem/aes.h"
#include "host/bios/ports.h"
#include "host/display/display.h"
#include "host/host.h"
#include "pc/bios.h"
#include "tests/bios/peer.h"
#include "tests/support/host_fixture.h"

namespace {

int shutdowns = 0;
std::size_t taken = 0;  // bytes the "accessory" took from COM1

// In the quitting process: a failed check ends it with its own status.
void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "failed: %s\n", what);
    std::_Exit(99);
}

void take_waiting() {
    while (bios_serial_status(0) & 0x100)
        if (bios_serial_receive(0) < 256) ++taken;
}

int16_t timed_wait() {
    int16_t x, y, button, kstate, key, clicks;
    int16_t msg[8];
    return evnt_multi(MU_KEYBD | MU_TIMER, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, msg, 2, 0, &x, &y,
                      &button, &kstate, &key, &clicks);
}

TEST(QuitWithHeldInput, EveryByteReadIsServedFirstAndNoMoreIsRead) {
    host::Config config = vexa_test::headless_config();
    config.com[0] = {host::PortSpec::Kind::Pty, {}};
    vexa_test::start_headless_host(config);
    host::bios_set_wait_limits(100, 200);
    vexa_test::Peer peer = vexa_test::Peer::open_path(host::bios_pty_path(0));
    ASSERT_GE(peer.fd(), 0);
    ASSERT_EQ(bios_serial_init(0, 0xE3) & 0x8000, 0);

    // The accessory took part of what the host read.
    ASSERT_TRUE(peer.write_all(std::vector<uint8_t>(300, 'x')));
    bool ready = false;
    for (int i = 0; i < 5000 && !ready; ++i) {
        ready = (bios_serial_status(0) & 0x100) != 0;
        if (!ready) usleep(1000);
    }
    ASSERT_TRUE(ready);
    for (int i = 0; i < 20; ++i)
        if (bios_serial_receive(0) < 256) ++taken;
    // The rest of the one read (the 300 came in one piece) waits in the port.
    const std::size_t held = host::bios_unserved();
    ASSERT_EQ(held, 280u);

    // The rest runs in a process of its own: a quit ends the process.
    EXPECT_EXIT(
        {
            host::request_quit(0);
            check(timed_wait() == 0, "the wait ends at once, with no event");
            // What comes once the quit has begun stays on the line.
            const uint64_t reads = host::bios_port_counters(0).reads;
            check(peer.write_all(std::vector<uint8_t>(200, 'z')), "the peer wrote");
            // Time enough for a host that still reads to take them.
            for (int i = 0; i < 200 && host::bios_unserved() == held; ++i) usleep(1000);
            take_waiting();
            check(taken == 20 + held, "what was read, and nothing more");
            check(host::bios_port_counters(0).reads == reads, "the device is not read again");
            check(shutdowns == 0, "no shutdown yet");
            timed_wait();
            check(false, "the quit went on");
        },
        testing::ExitedWithCode(0), "shutdown 1 with 300 taken\n");
}

}  // namespace

void app_shutdown() {
    ++shutdowns;
    std::fprintf(stderr, "shutdown %d with %zu taken\n", shutdowns, taken);
}
