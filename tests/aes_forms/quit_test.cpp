// Once the host quits, every modal ends at once with the answer that lets
// the accessory go on to its next event wait.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "gem/aes.h"
#include "host/aes/tree_builder.h"
#include "host/display/display.h"
#include "host/host.h"
#include "tests/support/host_fixture.h"

namespace {

using host::aes::TreeBuilder;

class AfterQuit : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        vexa_test::start_headless_host();
        host::InputEvent quit;
        quit.kind = host::InputEvent::Kind::Quit;
        host::events().push(quit);
    }
};

TEST_F(AfterQuit, FormDoGivesTheDefaultOrTheFirstExit) {
    struct Row {
        bool with_default;
        int want;  // index of the object expected
    } rows[] = {{true, 3}, {false, 2}};
    TreeBuilder builders[2];  // both kept: each form is asked once
    for (const Row& row : rows) {
        SCOPED_TRACE(row.with_default);
        TreeBuilder& t = builders[&row - rows];
        int r = t.add(-1, G_BOX, NONE, intptr_t{0x00011100}, 0, 0, 300, 100);
        t.add(r, G_BUTTON, SELECTABLE, "Plain", 10, 10, 80, 20);
        t.add(r, G_BUTTON, SELECTABLE | EXIT, "Cancel", 100, 10, 80, 20);
        t.add(r, G_BUTTON, SELECTABLE | EXIT | (row.with_default ? DEFAULT : 0), "OK", 190, 10, 80,
              20);
        OBJECT* tree = t.tree();
        form_center(tree, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(form_do(tree, 0), row.want);
        EXPECT_EQ(tree[row.want].ob_state & SELECTED, SELECTED);
        EXPECT_TRUE(host::quit_requested());
    }
}

// An accessory that does not end on the answer (an exit object it acts on
// and goes on) asks the same form again: that is where the quit goes on,
// rather than a loop that answers it for ever.
TEST_F(AfterQuit, FormDoAskedAgainForTheSameFormGoesOnWithTheQuit) {
    TreeBuilder t;
    int r = t.add(-1, G_BOX, NONE, intptr_t{0x00011100}, 0, 0, 300, 100);
    t.add(r, G_BUTTON, SELECTABLE | EXIT | DEFAULT, "OK", 190, 10, 80, 20);
    OBJECT* tree = t.tree();
    form_center(tree, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(form_do(tree, 0), 1);
    EXPECT_EXIT(
        {
            form_do(tree, 0);
            std::_Exit(99);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(AfterQuit, AlertGivesItsDefaultOrOne) {
    EXPECT_EQ(form_alert(2, "[2][Really?][Yes|No|Maybe]"), 2);
    EXPECT_EQ(form_alert(0, "[2][Really?][Yes|No|Maybe]"), 1);
}

TEST_F(AfterQuit, SelectorEndsAsCancelledWithTheBuffersKept) {
    char path[80] = "C:*.*";
    char name[80] = "KEEP.TXT";
    int16_t button = 7;
    EXPECT_EQ(fsel_input(path, name, &button), 1);
    EXPECT_EQ(button, 0);
    EXPECT_STREQ(path, "C:*.*");
    EXPECT_STREQ(name, "KEEP.TXT");
}

}  // namespace
