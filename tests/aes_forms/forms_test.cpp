// form_do, form_center and form_dial on the real host, driven by input
// events pushed before each call.
#include <gtest/gtest.h>

#include "gem/aes.h"
#include "host/aes/internal.h"
#include "host/aes/object_tree.h"
#include "host/aes/tree_builder.h"
#include "host/display/display.h"
#include "host/trace.h"
#include "tests/aes_forms/screen_probe.h"
#include "tests/support/gem_input.h"
#include "tests/support/host_fixture.h"

namespace {

using host::aes::GRect;
using host::aes::TreeBuilder;

// Queues one mouse state: a position and the buttons held there. A press is an event with buttons
// 1 and its release a later one with 0, so a test can let go somewhere else or not at all.
void push_mouse(int16_t x, int16_t y, uint16_t buttons) {
    host::InputEvent e;
    e.kind = host::InputEvent::Kind::Mouse;
    e.x = x;
    e.y = y;
    e.buttons = buttons;
    host::events().push(e);
}

// Two radio groups under two parents, a check box, a touch-exit arrow, a
// disabled exit button, OK (default) and Cancel.
struct Dialog {
    // States set through t[...] are seen through tree as well, so the tests write by one and read
    // by the other.
    TreeBuilder t;
    OBJECT* tree = nullptr;
    int group_a = 0, a[3] = {}, group_b = 0, b[3] = {};
    int check = 0, touch = 0, off = 0, ok = 0, cancel = 0;

    explicit Dialog(bool with_default = true) {
        int r = t.add(-1, G_BOX, NONE, intptr_t{0x00011100}, 0, 0, 400, 240, OUTLINED);
        static const char* const names[6] = {"A1", "A2", "A3", "B1", "B2", "B3"};
        group_a = t.add(r, G_IBOX, NONE, intptr_t{0}, 10, 10, 180, 100);
        // The buttons stand 30 apart and are 20 high, at 10, 40 and 70 in a parent 100 high. What
        // groups them is the shared parent together with RBUTTON.
        for (int i = 0; i < 3; ++i)
            a[i] =
                t.add(group_a, G_BUTTON, SELECTABLE | RBUTTON, names[i], 10, 10 + 30 * i, 80, 20);
        group_b = t.add(r, G_IBOX, NONE, intptr_t{0}, 200, 10, 180, 100);
        for (int i = 0; i < 3; ++i)
            b[i] = t.add(group_b, G_BUTTON, SELECTABLE | RBUTTON, names[3 + i], 10, 10 + 30 * i, 80,
                         20);
        // Selectable without EXIT: a click changes its state and the form goes on, so tests that
        // use it need something further to end form_do.
        check = t.add(r, G_BUTTON, SELECTABLE, "Chk", 10, 130, 80, 20);
        touch = t.add(r, G_BOXCHAR, TOUCHEXIT, intptr_t{0x01011100}, 110, 130, 20, 20);
        off = t.add(r, G_BUTTON, SELECTABLE | EXIT, "Off", 150, 130, 80, 20, DISABLED);
        ok = t.add(r, G_BUTTON, SELECTABLE | EXIT | (with_default ? DEFAULT : 0), "OK", 10, 200, 80,
                   20);
        cancel = t.add(r, G_BUTTON, SELECTABLE | EXIT, "Cancel", 120, 200, 80, 20);
        tree = t.tree();
        // The first button of each group starts as the chosen one. This is set before the drawing
        // below so that the screen agrees with the states.
        t[a[0]].ob_state = SELECTED;
        t[b[0]].ob_state = SELECTED;
        int16_t x, y, w, h;
        // Centring comes before drawing because it moves the root, and the rectangle it returns
        // takes in the outline, which a clip of the bare root would cut off.
        form_center(tree, &x, &y, &w, &h);
        objc_draw(tree, 0, MAX_DEPTH, x, y, w, h);
    }
    void click(int object, int count = 1) const {
        int16_t x, y;
        vexa_test::object_center(tree, static_cast<int16_t>(object), x, y);
        vexa_test::push_click(x, y, count);
    }
    // ob_x and ob_y are relative to the parent, so the screen position comes from objc_offset. The
    // size is the object's own.
    GRect rect(int object) const {
        int16_t x, y;
        objc_offset(tree, static_cast<int16_t>(object), &x, &y);
        return {x, y, tree[object].ob_width, tree[object].ob_height};
    }
    bool selected(int object) const { return (tree[object].ob_state & SELECTED) != 0; }
};

class Forms : public ::testing::Test {
protected:
    static void SetUpTestSuite() { vexa_test::start_headless_host(); }
    void TearDown() override {
        // Whatever a test left queued or held down goes before the next one.
        host::events().clear();
        host::aes::forget_presses();
        // A test may end with the button still down, as the touch-exit one does. The queue is
        // emptied first, then a release is pushed and read, so the next test starts with the
        // button up and nothing waiting.
        if (host::aes::mouse().buttons != 0) {
            push_mouse(0, 0, 0);
            host::InputEvent e;
            host::aes::next_input(e, 100);
        }
        EXPECT_TRUE(host::events().empty());
    }
};

// Both clicks and the Return are queued before form_do starts. The clicks change the groups
// without ending the form; Return then picks OK, whose number is the result.
TEST_F(Forms, RadioButtonsAreExclusiveWithinTheirParentOnly) {
    Dialog d;
    d.click(d.a[2]);
    d.click(d.b[1]);
    vexa_test::push_key(0x1C0D);
    EXPECT_EQ(form_do(d.tree, 0), d.ok);
    EXPECT_FALSE(d.selected(d.a[0]));
    EXPECT_FALSE(d.selected(d.a[1]));
    EXPECT_TRUE(d.selected(d.a[2]));
    EXPECT_FALSE(d.selected(d.b[0]));
    EXPECT_TRUE(d.selected(d.b[1]));
    EXPECT_FALSE(d.selected(d.b[2]));
    // The changes were drawn: the new choices inverted, the old ones not.
    EXPECT_TRUE(aes_forms_test::text_in(d.rect(d.a[2]), "A3", true));
    EXPECT_TRUE(aes_forms_test::text_in(d.rect(d.a[0]), "A1", false));
    EXPECT_TRUE(aes_forms_test::text_in(d.rect(d.b[1]), "B2", true));
}

TEST_F(Forms, StartsFromTheStatesTheCallerSet) {
    Dialog d;
    // Moves the first group's choice from A1 to A2 and ticks the check box behind the form's back.
    // form_do must take these states as they are and not fall back to the ones the dialog was
    // built with.
    d.t[d.a[0]].ob_state = NORMAL;
    d.t[d.a[1]].ob_state = SELECTED;
    d.t[d.check].ob_state = SELECTED;
    vexa_test::push_key(0x1C0D);
    EXPECT_EQ(form_do(d.tree, 0), d.ok);
    EXPECT_TRUE(d.selected(d.a[1]));
    EXPECT_TRUE(d.selected(d.check));
    EXPECT_TRUE(d.selected(d.b[0]));
}

TEST_F(Forms, ExitEndsOnReleaseOverItOnly) {
    Dialog d;
    GRect c = d.rect(d.cancel);
    // Pressed on Cancel, released elsewhere: it springs back and the form goes on.
    push_mouse(c.x + 5, c.y + 5, 0);
    push_mouse(c.x + 5, c.y + 5, 1);
    // Cancel's top is at 200 in the root, so this point lies at 125, 160: below the row that ends
    // at 150 and on no child.
    push_mouse(c.x + 5, c.y - 40, 1);
    push_mouse(c.x + 5, c.y - 40, 0);
    vexa_test::push_key(0x1C0D);
    EXPECT_EQ(form_do(d.tree, 0), d.ok);
    EXPECT_FALSE(d.selected(d.cancel));
    EXPECT_TRUE(d.selected(d.ok));

    // The first run left OK selected. It is reset so that the second run starts with neither exit
    // button chosen.
    d.t[d.ok].ob_state = NORMAL;
    d.click(d.cancel);
    EXPECT_EQ(form_do(d.tree, 0), d.cancel);
    EXPECT_TRUE(d.selected(d.cancel));  // left selected for the caller
}

TEST_F(Forms, TouchExitEndsAtThePress) {
    Dialog d;
    GRect r = d.rect(d.touch);
    // A move and a press with no release after it. form_do has to return on the press alone, and
    // the button it leaves down is let go in TearDown.
    push_mouse(r.x + 3, r.y + 3, 0);
    push_mouse(r.x + 3, r.y + 3, 1);
    EXPECT_EQ(form_do(d.tree, 0), d.touch);
    EXPECT_TRUE(host::events().empty());
}

TEST_F(Forms, ReturnChoosesTheDefault) {
    const uint16_t keys[] = {0x1C0D, 0xE00D};  // Return, and Enter as an enhanced keyboard sends it
    for (uint16_t key : keys) {
        SCOPED_TRACE(key);
        // A fresh dialog for each key, since choosing OK leaves it selected and would make the
        // second check pass by itself.
        Dialog d;
        vexa_test::push_key(key);
        EXPECT_EQ(form_do(d.tree, 0), d.ok);
        EXPECT_TRUE(d.selected(d.ok));
    }
    // Without a default, Return does nothing.
    Dialog none(false);
    vexa_test::push_key(0x1C0D);
    // The click after the ignored Return is what ends the form, so the result shows that Return
    // chose nothing.
    none.click(none.cancel);
    EXPECT_EQ(form_do(none.tree, 0), none.cancel);
    EXPECT_FALSE(none.selected(none.ok));
}

TEST_F(Forms, DoubleClickSetsBit15AndConsumesBothClicks) {
    Dialog d;
    d.click(d.cancel, 2);
    // The cast matches the sign of the returned int16_t: for object 13, 13 | 0x8000 is 32781 as an
    // int but -32755 as an int16_t, and the two would not compare equal.
    EXPECT_EQ(form_do(d.tree, 0), static_cast<int16_t>(d.cancel | 0x8000));
    EXPECT_TRUE(host::events().empty());

    // The counter-case: one click on the same button returns the plain number without bit 15.
    Dialog single;
    single.click(single.cancel);
    EXPECT_EQ(form_do(single.tree, 0), single.cancel);

    // On a touch-exit object each press ends the form; the second of a
    // quick pair carries bit 15.
    Dialog touch;
    // Both form_do calls draw on the two clicks queued here. The second press must still count as
    // half of a pair although the first call has already returned.
    touch.click(touch.touch, 2);
    EXPECT_EQ(form_do(touch.tree, 0), touch.touch);
    EXPECT_EQ(form_do(touch.tree, 0), static_cast<int16_t>(touch.touch | 0x8000));
}

TEST_F(Forms, DisabledObjectsCannotBeChosen) {
    Dialog d;
    d.click(d.off);
    vexa_test::push_key(0x1C0D);
    EXPECT_EQ(form_do(d.tree, 0), d.ok);
    EXPECT_FALSE(d.selected(d.off));

    // A disabled default is no default either.
    Dialog dd;
    // With OK disabled the Return below has nothing to choose, so the form lasts until the click
    // on Cancel.
    dd.t[dd.ok].ob_state = DISABLED;
    vexa_test::push_key(0x1C0D);
    dd.click(dd.cancel);
    EXPECT_EQ(form_do(dd.tree, 0), dd.cancel);
}

TEST_F(Forms, SelectableTogglesOnEachClick) {
    Dialog d;
    d.click(d.check);
    vexa_test::push_key(0x1C0D);
    form_do(d.tree, 0);
    EXPECT_TRUE(d.selected(d.check));
    EXPECT_TRUE(aes_forms_test::text_in(d.rect(d.check), "Chk", true));

    // OK is cleared between the runs while the check box keeps its state, so the second click
    // starts from selected and turns it off.
    d.t[d.ok].ob_state = NORMAL;
    d.click(d.check);
    vexa_test::push_key(0x1C0D);
    form_do(d.tree, 0);
    EXPECT_FALSE(d.selected(d.check));
    EXPECT_TRUE(aes_forms_test::text_in(d.rect(d.check), "Chk", false));
}

TEST_F(Forms, CenterPutsTheRootMidScreenAndCountsItsOutline) {
    Dialog d;
    GRect s = host::aes::screen_rect();
    int16_t x, y, w, h;
    // The constructor has already centred this tree. Doing it again must give the same place, as
    // the result depends on the screen and the root's size and not on where the root was.
    ASSERT_EQ(form_center(d.tree, &x, &y, &w, &h), 1);
    EXPECT_EQ(d.tree[0].ob_x, s.x + (s.w - 400) / 2);
    EXPECT_EQ(d.tree[0].ob_y, s.y + (s.h - 240) / 2);
    // The outline lies 3 pixels outside the root's own border.
    EXPECT_EQ(x, d.tree[0].ob_x - 3);
    EXPECT_EQ(y, d.tree[0].ob_y - 3);
    EXPECT_EQ(w, 400 + 6);
    EXPECT_EQ(h, 240 + 6);
    EXPECT_EQ(aes_forms_test::pixel(x, y + 50), 1);
}

TEST_F(Forms, FinishRedrawsWhatTheDialogCovered) {
    Dialog d;
    int16_t x, y, w, h;
    form_center(d.tree, &x, &y, &w, &h);
    GRect area{x, y, w, h};
    // The constructor drew the dialog, so the area is redrawn without it before the picture to
    // compare with is taken.
    host::aes::redraw_area(area);
    const std::string before = aes_forms_test::grab(area);

    host::trace_clear();
    form_dial(FMD_START, 0, 0, 20, 20, x, y, w, h);
    form_dial(FMD_GROW, 0, 0, 20, 20, x, y, w, h);
    objc_draw(d.tree, 0, MAX_DEPTH, x, y, w, h);
    // Shows that the dialog really changed the screen. Without this, the comparison after the
    // finish could pass with nothing having been drawn or restored.
    ASSERT_NE(aes_forms_test::grab(area), before);
    form_dial(FMD_SHRINK, 0, 0, 20, 20, x, y, w, h);
    form_dial(FMD_FINISH, 0, 0, 20, 20, x, y, w, h);
    EXPECT_EQ(aes_forms_test::grab(area), before);
    EXPECT_EQ(host::trace_count("graf_growbox"), 1u);
    EXPECT_EQ(host::trace_count("graf_shrinkbox"), 1u);

    // A finish without a start of its own still redraws, and pops nothing.
    objc_draw(d.tree, 0, MAX_DEPTH, x, y, w, h);
    form_dial(FMD_FINISH, 0, 0, 20, 20, x, y, w, h);
    EXPECT_EQ(aes_forms_test::grab(area), before);
}

}  // namespace
