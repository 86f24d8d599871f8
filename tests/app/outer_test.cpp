// The outer loop from the program's start, on the real headless host: the
// screen lock around each message. It ends by a quit, which is for good in
// a process, so it runs in a program of its own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/app.h"
#include "common/globals.h"
#include "gem/accessory.h"
#include "host/aes/internal.h"
#include "host/host.h"
#include "host/trace.h"
#include "tests/app/steps.h"

namespace {

using namespace talk_steps;

// Each message is handled under the lock; one answered with 0 or 1 gives it
// back, one answered with -1 (the window opened) hands it to the talk loop,
// which holds it through the port dialog and gives it back once. A lock
// left held would freeze the screen manager.
TEST(OuterLoop, EveryMessageGivesTheScreenLockBack) {
    start_stepped_host();
    then([] { EXPECT_EQ(lock_depth(), 0) << "after the start"; });
    post({99});  // no message of the program: answered with 0
    wake();
    next_wait();
    then([] { EXPECT_EQ(lock_depth(), 0) << "after a message answered with 0"; });
    post({AC_CLOSE, 0, 0, 0});  // answered with 1
    wake();
    next_wait();
    then([] {
        EXPECT_EQ(lock_depth(), 0) << "after a message answered with 1";
        int16_t m[8] = {AC_OPEN, 0, 0, 0, acc_menu_id, 0, 0, 0};
        post_now(m);  // answered with -1: the talk loop
    });
    wake();
    when(
        "the port dialog", [] { return host::trace_count("form_do") > 0; },
        [] {
            // The outer loop's lock, and the dialog's own around it.
            EXPECT_EQ(lock_depth(), 2) << "while the port dialog asks";
        });
    type(kReturn);
    when(
        "talking", [] { return host::trace_count("bios_serial_init") > 0; },
        [] { EXPECT_EQ(lock_depth(), 0) << "while talking"; });
    type(kEndTalk);
    when("the end key sent", [] { return far_got().size() >= 1; });
    post({99});
    wake();
    next_wait();
    then([] {
        EXPECT_EQ(lock_depth(), 0) << "after the talk loop ended";
        host::request_quit(0);
    });
    host::trace_clear();
    // The quit ends the process at the accessory's event wait; what the
    // steps saw is checked as it ends.
    EXPECT_EXIT(
        {
            std::atexit([] {
                if (testing::Test::HasFailure()) std::_Exit(97);
                if (!steps().empty()) std::_Exit(98);  // steps that never ran
                if (far_got() != "\x1A") std::_Exit(96);
            });
            app_main();
            std::_Exit(99);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
