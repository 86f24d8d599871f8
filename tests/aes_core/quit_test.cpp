// The quit path. A quit is for good in a process, so it runs in a program
// of its own.
#include <gtest/gtest.h>

#include "gem/aes.h"
#include "host/aes/internal.h"
#include "host/display/display.h"
#include "host/host.h"

namespace {
int shutdown_calls = 0;
}  // namespace

void app_shutdown() { ++shutdown_calls; }

namespace {

host::Config config() {
    host::Config c;
    c.headless = true;
    c.com[0] = {host::PortSpec::Kind::Loopback, {}};
    c.com[1] = {host::PortSpec::Kind::Loopback, {}};
    c.resource_dir = VEXA_BINARY_DIR;
    return c;
}

int16_t poll_message(int16_t* msg) {
    int16_t mx, my, mb, ks, key, clicks;
    return evnt_multi(MU_MESAG | MU_TIMER, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, msg, 0, 0, &mx,
                      &my, &mb, &ks, &key, &clicks);
}

TEST(Lifecycle, AQuitCallsTheShutdownOnceAndThrowsAtEveryWait) {
    host::host_init(config());
    int16_t msg[8] = {};
    host::request_quit(3);
    try {
        evnt_mesag(msg);
        ADD_FAILURE() << "evnt_mesag returned after a quit";
    } catch (const host::QuitRequested& q) {
        EXPECT_EQ(q.status, 3);
    }
    EXPECT_EQ(shutdown_calls, 1);
    EXPECT_THROW(evnt_timer(10, 0), host::QuitRequested);
    EXPECT_THROW(poll_message(msg), host::QuitRequested);
    EXPECT_EQ(shutdown_calls, 1);
    // Modal loops see quits, so that they end.
    host::InputEvent e;
    ASSERT_TRUE(host::aes::next_input(e, 0));
    EXPECT_EQ(e.kind, host::InputEvent::Kind::Quit);
    host::host_shutdown();
}

}  // namespace
