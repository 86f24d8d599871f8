// A dialog asked to quit ends, whatever its exit objects: the quit answers
// it once and then goes on, rather than the driver asking for ever.
#include <gtest/gtest.h>

#include <cstdlib>

#include "dialogs/driver.h"
#include "host/display/display.h"
#include "host/host.h"
#include "tests/support/app_fixture.h"

namespace {

TEST(DialogAfterQuit, EndsEvenWhenItsDefaultExitGoesOn) {
    vexa_test::start_app();
    auto obj = [](int16_t next, int16_t head, int16_t tail, uint16_t type, uint16_t flags,
                  intptr_t value, int16_t x, int16_t y, int16_t w, int16_t h) {
        return OBJECT{next, head, tail, type, flags, 0, value, x, y, w, h};
    };
    // The only exit, the default, is of extended type 16: the driver goes on
    // after it, so only the quit can end this dialog.
    OBJECT tree[2] = {
        obj(-1, 1, 1, G_BOX, NONE, 0x00011100, 0, 0, 200, 80),
        obj(0, -1, -1, 0x1000 | G_BUTTON, SELECTABLE | EXIT | DEFAULT | LASTOB,
            reinterpret_cast<intptr_t>("OK"), 60, 40, 80, 20),
    };
    // The driver's next form_do is where the quit goes on: the process ends.
    EXPECT_EXIT(
        {
            host::request_quit(0);
            run_dialog(tree, 0, Rect{0, 0, 10, 10});
            std::_Exit(99);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
