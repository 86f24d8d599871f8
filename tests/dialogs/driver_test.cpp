// The dialog driver's choice lists and object helpers, on the real host.
#include "dialogs/driver.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/app.h"
#include "dialogs/about.h"
#include "tests/support/app_fixture.h"
#include "tests/support/gem_input.h"
#include "view/view.h"

namespace {

// A dialog with a choice list of three entries: arrows (extended types 1
// and 2), two visible entries (type 3) showing slots of the table, the
// display object, OK, and an exit button of extended type 4.
struct ChoiceDialog {
    char texts[3][2] = {{'A', 0}, {'B', 0}, {'C', 0}};
    intptr_t table[4];
    ChoiceListSpec list_spec;
    OBJECT tree[10];

    explicit ChoiceDialog(intptr_t count = 3) {
        table[0] = count;
        for (int i = 0; i < 3; ++i) table[1 + i] = reinterpret_cast<intptr_t>(texts[i]);
        list_spec = {0, table};
        auto obj = [](int16_t next, int16_t head, int16_t tail, uint16_t type, uint16_t flags,
                      intptr_t value, int16_t x, int16_t y, int16_t w, int16_t h) {
            return OBJECT{next, head, tail, type, flags, 0, value, x, y, w, h};
        };
        const uint16_t touch = TOUCHEXIT;
        tree[0] = obj(-1, 1, 9, G_BOX, NONE, 0x00011100, 0, 0, 320, 200);
        tree[1] = obj(4, 2, 3, G_IBOX, NONE, 0, 16, 16, 40, 20);
        tree[2] = obj(3, -1, -1, 0x0100 | G_BOXCHAR, touch, 0x1A011100, 0, 0, 20, 20);
        tree[3] = obj(1, -1, -1, 0x0200 | G_BOXCHAR, touch, 0x1B011100, 20, 0, 20, 20);
        tree[4] =
            obj(7, 5, 6, G_IBOX, INDIRECT, reinterpret_cast<intptr_t>(&list_spec), 16, 48, 80, 40);
        tree[5] = obj(6, -1, -1, 0x0300 | G_STRING, touch | INDIRECT,
                      reinterpret_cast<intptr_t>(&table[1]), 0, 0, 80, 16);
        tree[6] = obj(4, -1, -1, 0x0300 | G_STRING, touch | INDIRECT,
                      reinterpret_cast<intptr_t>(&table[2]), 0, 20, 80, 16);
        tree[7] = obj(8, -1, -1, G_STRING, INDIRECT, reinterpret_cast<intptr_t>(&table[1]), 16, 100,
                      80, 16);
        tree[8] = obj(9, -1, -1, G_BUTTON, SELECTABLE | EXIT | DEFAULT,
                      reinterpret_cast<intptr_t>("OK"), 16, 150, 80, 20);
        tree[9] = obj(0, -1, -1, 0x0400 | G_BUTTON, SELECTABLE | EXIT | LASTOB,
                      reinterpret_cast<intptr_t>("More"), 120, 150, 80, 20);
        int16_t x, y, w, h;
        form_center(tree, &x, &y, &w, &h);
    }
    // The slot (1..N) an INDIRECT object shows.
    int slot_of(int16_t object) const {
        return static_cast<int>((tree[object].ob_spec - reinterpret_cast<intptr_t>(table)) /
                                static_cast<intptr_t>(sizeof(intptr_t)));
    }
};

class Driver : public ::testing::Test {
protected:
    static void SetUpTestSuite() { vexa_test::start_app(); }
    Rect small{0, 0, 20, 20};
};

TEST_F(Driver, ChoiceListScrollsWrapsAndPicks) {
    ChoiceDialog d;
    vexa_test::push_click_object(d.tree, 2);  // forward: 1,2 -> 2,3
    vexa_test::push_click_object(d.tree, 2);  // forward: 2,3 -> 3,1
    vexa_test::push_click_object(d.tree, 6);  // pick the entry showing slot 1
    vexa_test::push_click_object(d.tree, 9);  // extended type 4: the dialog goes on
    vexa_test::push_click_object(d.tree, 3);  // back: 3,1 -> 2,3
    vexa_test::push_key(0x1C0D);              // Return: OK
    EXPECT_EQ(run_dialog(d.tree, 0, small), 8);
    EXPECT_EQ(d.slot_of(5), 2);
    EXPECT_EQ(d.slot_of(6), 3);
    EXPECT_EQ(d.slot_of(7), 1);                          // the display took the picked entry's slot
    EXPECT_EQ(d.tree[8].ob_state & SELECTED, SELECTED);  // left for the caller
}

TEST_F(Driver, BackFromTheFirstSlotShowsTheLast) {
    ChoiceDialog d;
    vexa_test::push_click_object(d.tree, 3);
    vexa_test::push_key(0x1C0D);
    EXPECT_EQ(run_dialog(d.tree, 0, small), 8);
    EXPECT_EQ(d.slot_of(5), 3);
    EXPECT_EQ(d.slot_of(6), 1);
}

TEST_F(Driver, SingleSlotListStaysOnItsSlot) {
    ChoiceDialog d(1);
    d.tree[6].ob_spec = reinterpret_cast<intptr_t>(&d.table[1]);
    vexa_test::push_click_object(d.tree, 2);
    vexa_test::push_click_object(d.tree, 3);
    vexa_test::push_key(0x1C0D);
    EXPECT_EQ(run_dialog(d.tree, 0, small), 8);
    EXPECT_EQ(d.slot_of(5), 1);
    EXPECT_EQ(d.slot_of(6), 1);
}

TEST_F(Driver, DoubleClickOnExitReturnsTheSameObject) {
    ChoiceDialog d;
    int16_t x, y;
    vexa_test::object_center(d.tree, 8, x, y);
    vexa_test::push_click(x, y, 2);
    EXPECT_EQ(run_dialog(d.tree, 0, small), 8);
}

// A choice list whose links never lead back to a parent: object_parent
// finds none, and the arrow and the entry clicked do nothing (the tree is
// copied to the heap, so a read before it is caught).
TEST_F(Driver, ChoiceObjectsWithoutAParentAreIgnored) {
    struct Case {
        int16_t cut;      // its ob_next becomes -1: the chain ends there
        int16_t clicked;  // an object after the cut
    };
    const Case cases[] = {{3, 3}, {6, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicked);
        ChoiceDialog d;
        d.tree[c.cut].ob_next = -1;
        std::vector<OBJECT> tree(d.tree, d.tree + 10);
        vexa_test::push_click_object(tree.data(), c.clicked);
        vexa_test::push_key(0x1C0D);
        EXPECT_EQ(run_dialog(tree.data(), 0, small), 8);
        for (int16_t k = 0; k < 10; ++k) EXPECT_EQ(tree[k].ob_spec, d.tree[k].ob_spec) << k;
    }
}

TEST_F(Driver, ObjectHelpers) {
    ChoiceDialog d;
    EXPECT_EQ(object_parent(d.tree, 0), -1);
    EXPECT_EQ(object_parent(d.tree, -1), -1);
    EXPECT_EQ(object_parent(d.tree, 5), 4);
    EXPECT_EQ(object_parent(d.tree, 3), 1);
    EXPECT_EQ(object_parent(d.tree, 9), 0);
    Rect r = object_rect(d.tree, 7);
    EXPECT_EQ(r.x, d.tree[0].ob_x + 16);
    EXPECT_EQ(r.y, d.tree[0].ob_y + 100);
    EXPECT_EQ(r.w, 80);
    EXPECT_EQ(r.h, 16);
    set_object_state(d.tree, 7, CROSSED | SELECTED);
    deselect_object(d.tree, 7);
    EXPECT_EQ(d.tree[7].ob_state, CROSSED);
    clear_object_state(d.tree, 7, CROSSED);
    EXPECT_EQ(d.tree[7].ob_state, 0);
}

TEST_F(Driver, ImageTransformSwapsEveryWordInPlace) {
    int16_t image[4] = {0x1234, static_cast<int16_t>(0xABCD), 0x00FF, 0x0100};
    transform_image(image, 8, image, 8, 1);  // 8 bytes: all four words
    EXPECT_EQ(static_cast<uint16_t>(image[0]), 0x3412);
    EXPECT_EQ(static_cast<uint16_t>(image[1]), 0xCDAB);
    EXPECT_EQ(static_cast<uint16_t>(image[2]), 0xFF00);
    EXPECT_EQ(static_cast<uint16_t>(image[3]), 0x0001);
    MFDB m;
    fill_mfdb(m, image, 8, 1);
    EXPECT_EQ(m.fd_w, 64);
    EXPECT_EQ(m.fd_wdwidth, 4);
    EXPECT_EQ(m.fd_nplanes, 1);
}

}  // namespace
