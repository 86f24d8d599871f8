// The quit path. A quit is for good in a process, so it runs in a program
// of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "gem/aes.h"
#include "host/aes/internal.h"
#include "host/display/display.h"
#include "host/host.h"

namespace {
int shutdown_calls = 0;
}  // namespace

void app_shutdown() {
    ++shutdown_calls;
    std::fprintf(stderr, "app_shutdown %d\n", shutdown_calls);
}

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

// The process ends at the accessory's event wait, with the quit's status,
// once its app_shutdown has run (the death test's own process: the
// shutdown says so on standard error).
TEST(Lifecycle, AQuitEndsTheProcessAtEveryKindOfEventWait) {
    struct Case {
        const char* what;
        void (*wait)();
    };
    const Case cases[] = {
        {"evnt_mesag",
         [] {
             int16_t msg[8] = {};
             evnt_mesag(msg);
         }},
        {"evnt_timer", [] { evnt_timer(10, 0); }},
        {"evnt_multi",
         [] {
             int16_t msg[8] = {};
             poll_message(msg);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                host::host_init(config());
                host::request_quit(3);
                c.wait();
                std::fprintf(stderr, "the wait returned after a quit\n");
                std::_Exit(99);
            },
            testing::ExitedWithCode(3), "app_shutdown 1\n");
    }
}

// Modal loops see quits, so that they end.
TEST(Lifecycle, ModalInputSeesTheQuit) {
    host::host_init(config());
    host::request_quit(3);
    host::InputEvent e;
    ASSERT_TRUE(host::aes::next_input(e, 0));
    EXPECT_EQ(e.kind, host::InputEvent::Kind::Quit);
    EXPECT_EQ(shutdown_calls, 0);
    host::host_shutdown();
}

}  // namespace
