// Start-up with the open-accessory option, in a program of its own: the
// message is sent once, at the host's start.
#include <gtest/gtest.h>

#include "gem/aes.h"
#include "host/aes/internal.h"
#include "host/display/display.h"
#include "host/host.h"

namespace {

host::Config config() {
    host::Config c;
    c.headless = true;
    c.com[0] = {host::PortSpec::Kind::Loopback, {}};
    c.com[1] = {host::PortSpec::Kind::Loopback, {}};
    c.resource_dir = VEXA_BINARY_DIR;
    c.open_accessory = true;
    return c;
}

int16_t poll_message(int16_t* msg) {
    int16_t mx, my, mb, ks, key, clicks;
    return evnt_multi(MU_MESAG | MU_TIMER, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, msg, 0, 0, &mx,
                      &my, &mb, &ks, &key, &clicks);
}

TEST(Lifecycle, TheOpenOptionSendsAcOpenWithTheRegisteredId) {
    host::host_init(config());
    int16_t msg[8] = {};
    EXPECT_FALSE(poll_message(msg) & MU_MESAG);  // nothing before the accessory registers
    int16_t id = menu_register(0, "  Vexa");
    ASSERT_GE(id, 0);
    ASSERT_TRUE(poll_message(msg) & MU_MESAG);
    EXPECT_EQ(msg[0], AC_OPEN);
    EXPECT_EQ(msg[3], 3);
    EXPECT_EQ(msg[4], id);
    EXPECT_FALSE(poll_message(msg) & MU_MESAG);  // once
    host::host_shutdown();
}

}  // namespace
