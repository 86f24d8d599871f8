// The menu bar: choosing items, disabled items, the desk menu's accessory
// entries, the title that stays highlighted, and the script verbs.
#include <cstring>
#include <string>
#include <vector>

#include "host/aes/manager.h"
#include "host/vdi/framebuffer.h"
#include "tests/aes_core/aes_fixture.h"

namespace {

using aes_test::Message;

// A menu tree in GEM's layout: titles Desk (3) and File (4); the desk
// drop-down (6) holds About, a separator and six placeholders (9..14); the
// File drop-down (15) holds Open, Close (disabled) and Quit.
class MenuTree {
public:
    MenuTree() {
        auto add = [this](int16_t next, int16_t head, int16_t tail, uint16_t type, intptr_t value,
                          int16_t x, int16_t y, int16_t w, int16_t h, uint16_t state = 0) {
            OBJECT o{};
            o.ob_next = next;
            o.ob_head = head;
            o.ob_tail = tail;
            o.ob_type = type;
            o.ob_spec = value;
            o.ob_state = state;
            o.ob_x = x;
            o.ob_y = y;
            o.ob_width = w;
            o.ob_height = h;
            objects.push_back(o);
        };
        auto text = [](const char* s) { return reinterpret_cast<intptr_t>(s); };
        add(-1, 1, 5, G_IBOX, 0, 0, 0, 640, 480);                // 0
        add(5, 2, 2, G_BOX, 0x00001100, 0, 0, 640, 18);          // 1 bar
        add(1, 3, 4, G_IBOX, 0, 16, 0, 96, 19);                  // 2 titles
        add(4, -1, -1, G_TITLE, text(" Desk "), 0, 0, 48, 19);   // 3
        add(2, -1, -1, G_TITLE, text(" File "), 48, 0, 48, 19);  // 4
        add(0, 6, 15, G_IBOX, 0, 0, 19, 640, 461);               // 5 screen
        add(15, 7, 14, G_BOX, 0x00FF1100, 16, 0, 160, 128);      // 6 desk menu
        add(8, -1, -1, G_STRING, text("  About...  "), 0, 0, 160, 16);
        add(9, -1, -1, G_STRING, text("------------"), 0, 16, 160, 16, DISABLED);
        for (int16_t i = 0; i < 6; ++i)
            add(static_cast<int16_t>(i < 5 ? 10 + i : 6), -1, -1, G_STRING, text(placeholder[i]), 0,
                static_cast<int16_t>(32 + 16 * i), 160, 16);
        add(5, 16, 18, G_BOX, 0x00FF1100, 64, 0, 160, 48);                      // 15 file menu
        add(17, -1, -1, G_STRING, text("  Open  "), 0, 0, 160, 16);             // 16
        add(18, -1, -1, G_STRING, text("  Close "), 0, 16, 160, 16, DISABLED);  // 17
        add(15, -1, -1, G_STRING, text("  Quit  "), 0, 32, 160, 16);            // 18
        objects.back().ob_flags |= LASTOB;
    }
    OBJECT* tree() { return objects.data(); }
    std::vector<OBJECT> objects;
    const char* placeholder[6] = {"  1 ", "  2 ", "  3 ", "  4 ", "  5 ", "  6 "};
};

// Screen centres: titles in the bar, items of the File drop-down below it.
constexpr int16_t kFileX = 16 + 48 + 24, kTitleY = 9;
constexpr int16_t kItemX = 64 + 80;
int16_t item_y(int row) { return static_cast<int16_t>(19 + 16 * row + 8); }

class Menus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        aes_test::start_host();
        accessory_id = menu_register(0, "  Vexa");
    }
    void SetUp() override { aes_test::clean_screen(); }
    void TearDown() override {
        menu_bar(menu.tree(), 0);
        host::events().clear();
        aes_test::clean_screen();
    }
    std::vector<uint8_t> screen_copy() {
        const host::Framebuffer& fb = host::screen();
        return std::vector<uint8_t>(fb.data(), fb.data() + fb.stride() * fb.height());
    }
    static int16_t accessory_id;
    MenuTree menu;
};

int16_t Menus::accessory_id = -1;

TEST_F(Menus, TheFirstAccessoryGetsIdZero) { EXPECT_EQ(accessory_id, 0); }

TEST_F(Menus, ChoosingAnItemSendsItAndKeepsTheTitleHighlighted) {
    menu_bar(menu.tree(), 1);
    std::vector<uint8_t> before = screen_copy();
    aes_test::push_click(kFileX, kTitleY);
    aes_test::push_click(kItemX, item_y(0));
    std::vector<Message> m = aes_test::take_messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0][0], MN_SELECTED);
    EXPECT_EQ(m[0][3], 4);
    EXPECT_EQ(m[0][4], 16);
    EXPECT_TRUE(menu.objects[4].ob_state & SELECTED);
    EXPECT_FALSE(menu.objects[16].ob_state & SELECTED);
    menu_tnormal(menu.tree(), 4, 1);
    EXPECT_FALSE(menu.objects[4].ob_state & SELECTED);
    // The drop-down is gone and the bar is as it was.
    EXPECT_EQ(screen_copy(), before);
}

TEST_F(Menus, ADisabledItemCannotBeChosen) {
    menu_bar(menu.tree(), 1);
    std::vector<uint8_t> before = screen_copy();
    // Close is disabled: clicking it neither chooses it nor closes the menu,
    // so the next click still finds Quit.
    aes_test::push_click(kFileX, kTitleY);
    aes_test::push_click(kItemX, item_y(1));
    aes_test::push_click(kItemX, item_y(2));
    std::vector<Message> m = aes_test::take_messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0][4], 18);
    menu_tnormal(menu.tree(), 4, 1);
    // A click elsewhere closes the menu: nothing chosen, nothing left over.
    aes_test::push_click(kFileX, kTitleY);
    aes_test::push_click(kItemX, item_y(1));
    aes_test::push_click(400, 300);
    EXPECT_TRUE(aes_test::take_messages().empty());
    EXPECT_FALSE(menu.objects[4].ob_state & SELECTED);
    EXPECT_EQ(screen_copy(), before);
    // Enabled again, it can be chosen.
    menu_ienable(menu.tree(), 17, 1);
    aes_test::push_click(kFileX, kTitleY);
    aes_test::push_click(kItemX, item_y(1));
    m = aes_test::take_messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0][4], 17);
    menu_ienable(menu.tree(), 17, 0);
    EXPECT_TRUE(menu.objects[17].ob_state & DISABLED);
}

// While the pointer rests on a title its menu is down: a press there keeps
// it, so the button dragged down onto an item and let go chooses it; and
// after a whole click there the next click still finds an item.
TEST_F(Menus, APressOnTheOpenTitleKeepsItsMenuDown) {
    menu_bar(menu.tree(), 1);
    aes_test::push_mouse(kFileX, kTitleY, 0);  // dropped down by the pointer
    aes_test::push_mouse(kFileX, kTitleY, 1);
    aes_test::push_mouse(kItemX, item_y(0), 1);
    aes_test::push_mouse(kItemX, item_y(0), 0);
    std::vector<Message> dragged = aes_test::take_messages();
    ASSERT_EQ(dragged.size(), 1u);
    EXPECT_EQ(dragged[0][4], 16);
    menu_tnormal(menu.tree(), 4, 1);
    aes_test::push_click(kFileX, kTitleY);
    aes_test::push_click(kFileX, kTitleY);
    aes_test::push_click(kItemX, item_y(2));
    std::vector<Message> m = aes_test::take_messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0][4], 18);
    menu_tnormal(menu.tree(), 4, 1);
}

// The pointer alone drops a menu down and switches it on another title; it
// goes when the pointer leaves both the title and the drop-down.
TEST_F(Menus, MenusDropDownWhileThePointerRestsOnTheirTitle) {
    menu_bar(menu.tree(), 1);
    std::vector<uint8_t> before = screen_copy();
    struct Case {
        const char* what;
        std::vector<std::pair<int16_t, int16_t>> moves;  // no button held
        int16_t title, item;                             // chosen by a click there, or 0
        int16_t click_x, click_y;
    } cases[] = {
        {"rest on File, click Open", {{kFileX, kTitleY}}, 4, 16, kItemX, item_y(0)},
        {"File, then Desk, click About", {{kFileX, kTitleY}, {40, kTitleY}}, 3, 7, 96, item_y(0)},
        {"File, down into it, click Quit",
         {{kFileX, kTitleY}, {kFileX, 20}, {kItemX, item_y(1)}},
         4,
         18,
         kItemX,
         item_y(2)},
        {"File, then away below it: closed, the click finds no menu",
         {{kFileX, kTitleY}, {kItemX, item_y(0)}, {kItemX, 300}},
         0,
         0,
         kItemX,
         item_y(0)},
        {"File, then along the bar past the titles: closed",
         {{kFileX, kTitleY}, {300, kTitleY}},
         0,
         0,
         kItemX,
         item_y(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto [x, y] : c.moves) aes_test::push_mouse(x, y, 0);
        aes_test::push_click(c.click_x, c.click_y);
        std::vector<Message> m = aes_test::take_messages();
        if (c.title == 0) {
            EXPECT_TRUE(m.empty());
        } else {
            ASSERT_EQ(m.size(), 1u);
            EXPECT_EQ(m[0][0], MN_SELECTED);
            EXPECT_EQ(m[0][3], c.title);
            EXPECT_EQ(m[0][4], c.item);
            menu_tnormal(menu.tree(), c.title, 1);
        }
        EXPECT_EQ(screen_copy(), before);
    }
}

TEST_F(Menus, PassingOverAnotherTitleOpensItsMenu) {
    menu_bar(menu.tree(), 1);
    std::vector<uint8_t> before = screen_copy();
    aes_test::push_click(kFileX, kTitleY);
    aes_test::push_mouse(40, kTitleY, 0);  // over Desk, no click
    aes_test::push_click(96, item_y(0));   // About, in the desk menu now open
    std::vector<Message> m = aes_test::take_messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0][3], 3);
    EXPECT_EQ(m[0][4], 7);
    EXPECT_FALSE(menu.objects[4].ob_state & SELECTED);
    menu_tnormal(menu.tree(), 3, 1);
    EXPECT_EQ(screen_copy(), before);
}

TEST_F(Menus, TheDeskMenuListsTheAccessoriesInPlaceOfThePlaceholders) {
    menu_bar(menu.tree(), 1);
    const OBJECT* t = menu.tree();
    EXPECT_STREQ(reinterpret_cast<const char*>(t[9].ob_spec), "  Vexa");
    EXPECT_FALSE(t[9].ob_flags & HIDETREE);
    for (int i = 10; i <= 14; ++i) EXPECT_TRUE(t[i].ob_flags & HIDETREE) << i;
    EXPECT_EQ(t[6].ob_height, 3 * 16);  // About, separator, one accessory
    // The entry opens the accessory, and the desk title does not stay lit.
    aes_test::push_click(40, kTitleY);
    aes_test::push_click(96, item_y(2));
    std::vector<Message> m = aes_test::take_messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0][0], AC_OPEN);
    EXPECT_EQ(m[0][3], 3);
    EXPECT_EQ(m[0][4], accessory_id);
    EXPECT_FALSE(t[3].ob_state & SELECTED);
    // About is an ordinary item of the desk title.
    aes_test::push_click(40, kTitleY);
    aes_test::push_click(96, item_y(0));
    m = aes_test::take_messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0][0], MN_SELECTED);
    EXPECT_EQ(m[0][3], 3);
    EXPECT_EQ(m[0][4], 7);
    // Taken down, the tree is as the accessory made it.
    menu_bar(menu.tree(), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(t[9].ob_spec), "  1 ");
    EXPECT_FALSE(t[10].ob_flags & HIDETREE);
    EXPECT_EQ(t[6].ob_height, 128);
}

TEST_F(Menus, TheHostsOwnDeskMenuOpensTheAccessory) {
    // No tree of the accessory's shown: the host's desk menu is the bar.
    std::string error;
    ASSERT_TRUE(host::aes::script_menu({"desk", "vexa"}, error)) << error;
    std::vector<Message> m = aes_test::take_messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0][0], AC_OPEN);
    EXPECT_EQ(m[0][4], accessory_id);
}

TEST_F(Menus, TheMenuVerbChoosesByTextOrSaysWhy) {
    menu_bar(menu.tree(), 1);
    struct Case {
        std::string title, item;
        bool ok;
        const char* error_part;
    } cases[] = {
        {"Nope", "Open", false, "no title \"Nope\""},
        {"File", "Nope", false, "no item \"Nope\" under \"File\""},
        {"File", "Close", false, "is disabled"},
        {"Desk", "2", false, "no item"},  // a placeholder not in use is not offered
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(host::aes::script_menu({c.title, c.item}, error), c.ok)
            << c.title << "/" << c.item;
        EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
        EXPECT_TRUE(host::events().empty()) << "nothing queued on failure";
    }
    std::string error;
    ASSERT_TRUE(host::aes::script_menu({" file ", "QUIT"}, error)) << error;
    std::vector<Message> m = aes_test::take_messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0][0], MN_SELECTED);
    EXPECT_EQ(m[0][3], 4);
    EXPECT_EQ(m[0][4], 18);
}

TEST_F(Menus, TheButtonVerbClicksWhatTheModalOffers) {
    host::aes::set_script_targets({{"OK", {100, 100, 40, 20}}, {"Cancel", {200, 100, 60, 20}}});
    std::string error;
    EXPECT_FALSE(host::aes::script_button({"Apply"}, error));
    EXPECT_NE(error.find("Apply"), std::string::npos);
    EXPECT_NE(error.find("OK, Cancel"), std::string::npos) << error;
    EXPECT_TRUE(host::events().empty());
    ASSERT_TRUE(host::aes::script_button({"cancel"}, error)) << error;
    std::vector<host::InputEvent> queued;
    while (!host::events().empty()) queued.push_back(host::events().pop());
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[1].buttons, 1);
    EXPECT_EQ(queued[1].x, 230);
    EXPECT_EQ(queued[1].y, 110);
    EXPECT_EQ(queued[2].buttons, 0);
    host::aes::set_script_targets({});
    EXPECT_FALSE(host::aes::script_button({"OK"}, error));
}

TEST_F(Menus, ChecksAndTitlesChangeTheTree) {
    menu_bar(menu.tree(), 1);
    menu_icheck(menu.tree(), 16, 1);
    EXPECT_TRUE(menu.objects[16].ob_state & CHECKED);
    menu_icheck(menu.tree(), 16, 0);
    EXPECT_FALSE(menu.objects[16].ob_state & CHECKED);
    std::vector<uint8_t> before = screen_copy();
    menu_tnormal(menu.tree(), 4, 0);
    EXPECT_TRUE(menu.objects[4].ob_state & SELECTED);
    EXPECT_NE(screen_copy(), before);  // drawn highlighted
    menu_tnormal(menu.tree(), 4, 1);
    EXPECT_EQ(screen_copy(), before);
    EXPECT_EQ(menu_icheck(menu.tree(), 99, 1), 0);  // no such item
}

}  // namespace
