// Object drawing, offsets, finding and state changes, checked on the pixels
// of the real VDI's headless screen.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "gem/aes.h"
#include "host/aes/internal.h"
#include "host/aes/tree_builder.h"
#include "tests/aes_forms/screen_probe.h"
#include "tests/support/host_fixture.h"

namespace {

using aes_forms_test::all_of;
using aes_forms_test::black_in;
using aes_forms_test::pixel;
using aes_forms_test::text_in;
using host::aes::GRect;
using host::aes::TreeBuilder;

constexpr int kRootX = 100, kRootY = 100;
// The child's place on the screen, 120, 120, is worked out here and not asked of the AES, so a
// wrong position shows up in the pixel checks.
constexpr int kChildX = kRootX + 20, kChildY = kRootY + 20;

class Objects : public ::testing::Test {
protected:
    static void SetUpTestSuite() { vexa_test::start_headless_host(); }
    // The tests read pixels, so they start from a white screen.
    void SetUp() override { aes_forms_test::clear_screen(); }

    // An invisible root (no border, no fill) holding one child at (20, 20).
    static int root(TreeBuilder& t) {
        // The root leaves no ink of its own, so whatever is found on the screen comes from the
        // child.
        return t.add(-1, G_IBOX, NONE, intptr_t{0}, kRootX, kRootY, 300, 150);
    }
    static void draw(OBJECT* tree) { objc_draw(tree, 0, MAX_DEPTH, 0, 0, 640, 480); }
};

// Around a rectangle, a few pixels wider: where its text may land.
GRect around(const GRect& r, int by = 4) {
    // Grows the rectangle on both sides: with by = 4 a child at 120 and 80 wide becomes 116 and 88
    // wide.
    return {static_cast<int16_t>(r.x - by), static_cast<int16_t>(r.y - by),
            static_cast<int16_t>(r.w + 2 * by), static_cast<int16_t>(r.h + 2 * by)};
}

// Objects keep a pointer to their text, so it must outlive the call that builds the tree. Two
// texts in use at once need two slots, as filling a slot changes what earlier pointers to it show.
char text_buf[8][32];
char* text(int slot, const char* s) {
    // Copies at most 31 characters. The last byte of a slot is zero from static storage and is not
    // written, so a longer text is cut and still ends.
    std::strncpy(text_buf[slot], s, sizeof text_buf[slot] - 1);
    return text_buf[slot];
}

TEDINFO make_ted(char* s, char* tmpl, int just, uint16_t colour, int thickness) {
    TEDINFO t{};
    // Holds the two string pointers without copying the text. just is 0 for left, 1 for right and
    // 2 for centred.
    t.te_ptext = s;
    t.te_ptmplt = tmpl;
    t.te_pvalid = nullptr;
    t.te_font = 3;
    t.te_just = static_cast<int16_t>(just);
    t.te_color = static_cast<int16_t>(colour);
    t.te_thickness = static_cast<int16_t>(thickness);
    return t;
}

// ---------------------------------------------------------------------------
// Every type a resource file uses

struct TypeCase {
    const char* name;
    // Building and checking are split so that the loop can draw in between. The check gets the
    // child's rectangle in screen coordinates.
    std::function<int(TreeBuilder&, int root)> build;  // returns the child
    std::function<void(const GRect& child)> check;
};

// These stand outside the builders because the tree keeps their addresses, and drawing happens
// after the builder has returned.
TEDINFO ted_text, ted_box, ted_f, ted_fbox;
// Declared as words, as the structures want them, and filled byte by byte in the cases below.
int16_t image_bits[2];
BITBLK image;
int16_t icon_mask[2], icon_data[2];
ICONBLK icon;

TEST_F(Objects, EachTypeDrawsWhatItHolds) {
    const TypeCase cases[] = {
        {"box with an inward border, hollow",
         [](TreeBuilder& t, int r) {
             // The third byte from the right is the border's thickness, here 2 inward: pixels 0
             // and 1 are black, pixel 2 is the hollow inside and nothing lies outside.
             return t.add(r, G_BOX, NONE, intptr_t{0x00021100}, 20, 20, 40, 30);
         },
         [](const GRect& c) {
             EXPECT_EQ(pixel(c.x, c.y), 1);
             EXPECT_EQ(pixel(c.x + 1, c.y + 1), 1);
             EXPECT_EQ(pixel(c.x + 2, c.y + 2), 0);
             EXPECT_EQ(pixel(c.x - 1, c.y - 1), 0);
         }},
        {"box with an outward border, solid",
         [](TreeBuilder& t, int r) {
             // The thickness byte 0xFF is -1 as a signed byte, which means one pixel outward. The
             // border therefore lies at c.x - 1 and the fill reaches the rectangle's own edge.
             return t.add(r, G_BOX, NONE, intptr_t{0x00FF1171}, 20, 20, 40, 30);
         },
         [](const GRect& c) {
             EXPECT_TRUE(all_of(c, 1));
             EXPECT_EQ(pixel(c.x - 1, c.y - 1), 1);
             EXPECT_EQ(pixel(c.x - 2, c.y - 2), 0);
         }},
        {"box char",
         [](TreeBuilder& t, int r) {
             // The character sits in the top byte of the same value that holds border and colours,
             // so 'X' gives 0x58011100.
             return t.add(r, G_BOXCHAR, NONE, intptr_t{('X' << 24) | 0x00011100}, 20, 20, 24, 24);
         },
         [](const GRect& c) {
             EXPECT_TRUE(text_in(c, "X"));
             EXPECT_EQ(pixel(c.x, c.y), 1);
         }},
        {"string",
         [](TreeBuilder& t, int r) {
             return t.add(r, G_STRING, NONE, text(0, "Hello"), 20, 20, 80, 16);
         },
         [](const GRect& c) { EXPECT_TRUE(text_in(around(c), "Hello")); }},
        {"title",
         [](TreeBuilder& t, int r) {
             // The blanks around the title are part of its text; the check looks for the word
             // itself and leaves open where in the area it starts.
             return t.add(r, G_TITLE, NONE, text(0, " File "), 20, 20, 48, 16);
         },
         [](const GRect& c) { EXPECT_TRUE(text_in(around(c), "File")); }},
        {"button",
         [](TreeBuilder& t, int r) {
             return t.add(r, G_BUTTON, SELECTABLE, text(0, "OK"), 20, 20, 64, 20);
         },
         [](const GRect& c) {
             EXPECT_TRUE(text_in(c, "OK"));
             EXPECT_EQ(pixel(c.x - 1, c.y + 10), 1);  // the outward border
         }},
        {"text",
         [](TreeBuilder& t, int r) {
             ted_text = make_ted(text(0, "Plain"), nullptr, 0, 0x1180, 0);
             return t.add(r, G_TEXT, NONE, &ted_text, 20, 20, 80, 16);
         },
         [](const GRect& c) { EXPECT_TRUE(text_in(around(c), "Plain")); }},
        {"boxed text",
         [](TreeBuilder& t, int r) {
             // Thickness 1 puts the frame on the box's own first column, so the column is black
             // and the next one white. Both are read at mid height, clear of the top and bottom
             // edges.
             ted_box = make_ted(text(0, "Boxed"), nullptr, 2, 0x1180, 1);
             return t.add(r, G_BOXTEXT, NONE, &ted_box, 20, 20, 80, 24);
         },
         [](const GRect& c) {
             EXPECT_TRUE(text_in(c, "Boxed"));
             EXPECT_EQ(pixel(c.x, c.y + 12), 1);
             EXPECT_EQ(pixel(c.x + 1, c.y + 12), 0);
         }},
        {"formatted text merges into its template",
         [](TreeBuilder& t, int r) {
             // The text fills the template's underscores from the left. Two characters for four
             // places leave the last two showing: "Name: AB__".
             ted_f = make_ted(text(0, "AB"), text(1, "Name: ____"), 0, 0x1180, 0);
             return t.add(r, G_FTEXT, EDITABLE, &ted_f, 20, 20, 100, 16);
         },
         [](const GRect& c) { EXPECT_TRUE(text_in(around(c), "Name: AB__")); }},
        {"formatted boxed text starting with @ shows empty",
         [](TreeBuilder& t, int r) {
             // A leading @ marks the field as empty, so the AB after it must not show either and
             // all three underscores stay.
             ted_fbox = make_ted(text(0, "@AB"), text(1, "Id: ___"), 0, 0x1180, 1);
             return t.add(r, G_FBOXTEXT, EDITABLE, &ted_fbox, 20, 20, 100, 24);
         },
         [](const GRect& c) {
             EXPECT_TRUE(text_in(c, "Id: ___"));
             EXPECT_FALSE(text_in(c, "Id: @"));
         }},
        {"image read as device format",
         [](TreeBuilder& t, int r) {
             // Row 0: first byte 0x80 (leftmost pixel), second 0x01; row 1: 0xFF, 0x00.
             auto* b = reinterpret_cast<unsigned char*>(image_bits);
             // Bytes are stored in the order they lie on the screen, with the top bit leftmost.
             // Written as the word 0x8001 they would be swapped on a little-endian machine.
             b[0] = 0x80, b[1] = 0x01, b[2] = 0xFF, b[3] = 0x00;
             image = BITBLK{image_bits, 2, 2, 0, 0, 1};
             return t.add(r, G_IMAGE, NONE, &image, 20, 20, 16, 2);
         },
         [](const GRect& c) {
             // 0x80 sets pixel 0 and the 0x01 beside it pixel 15. The second row is black for its
             // first eight pixels and white for the rest.
             EXPECT_EQ(pixel(c.x, c.y), 1);
             EXPECT_EQ(pixel(c.x + 1, c.y), 0);
             EXPECT_EQ(pixel(c.x + 7, c.y), 0);
             EXPECT_EQ(pixel(c.x + 15, c.y), 1);
             EXPECT_TRUE(all_of({c.x, static_cast<int16_t>(c.y + 1), 8, 1}, 1));
             EXPECT_TRUE(
                 all_of({static_cast<int16_t>(c.x + 8), static_cast<int16_t>(c.y + 1), 8, 1}, 0));
         }},
        {"icon: mask, data and caption",
         [](TreeBuilder& t, int r) {
             auto* m = reinterpret_cast<unsigned char*>(icon_mask);
             auto* d = reinterpret_cast<unsigned char*>(icon_data);
             m[0] = m[1] = 0xFF;  // one row of mask
             // Under a full mask the data bits choose between the two colours: 0xF0 0x0F gives
             // four black pixels, eight white and four black.
             d[0] = 0xF0, d[1] = 0x0F;
             icon = ICONBLK{icon_mask, icon_data, text(0, "Ic"), 0x0100, 0, 0, 0, 0, 16, 1, 0, 4,
                            24,        16};
             return t.add(r, G_ICON, NONE, &icon, 20, 20, 24, 20);
         },
         [](const GRect& c) {
             EXPECT_TRUE(all_of({c.x, c.y, 4, 1}, 1));
             EXPECT_TRUE(all_of({static_cast<int16_t>(c.x + 4), c.y, 8, 1}, 0));
             EXPECT_TRUE(all_of({static_cast<int16_t>(c.x + 12), c.y, 4, 1}, 1));
             // The caption's box begins 4 pixels below the icon's top and is 24 wide, so the two
             // characters are looked for along that row.
             EXPECT_TRUE(text_in({c.x, static_cast<int16_t>(c.y + 4), 24, 1}, "Ic"));
         }},
        {"user-defined type draws nothing",
         [](TreeBuilder& t, int r) {
             return t.add(r, G_USERDEF, NONE, intptr_t{0}, 20, 20, 40, 30);
         },
         [](const GRect& c) { EXPECT_TRUE(all_of(around(c, 8), 0)); }},
        {"unknown type draws nothing",
         [](TreeBuilder& t, int r) {
             // The value would paint a solid box if the number were taken for a box type, so a
             // white area shows that the type was turned down.
             return t.add(r, 99, NONE, intptr_t{0x00FF1171}, 20, 20, 40, 30);
         },
         [](const GRect& c) { EXPECT_TRUE(all_of(around(c, 8), 0)); }},
    };
    for (const TypeCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The cases share one place on the screen, so each starts from white; ink from the one
        // before could satisfy a check or spoil one that expects nothing.
        aes_forms_test::clear_screen();
        TreeBuilder t;
        int child = tc.build(t, root(t));
        OBJECT* tree = t.tree();
        EXPECT_EQ(objc_draw(tree, 0, MAX_DEPTH, 0, 0, 640, 480), 1);
        tc.check({static_cast<int16_t>(kChildX), static_cast<int16_t>(kChildY),
                  tree[child].ob_width, tree[child].ob_height});
    }
}

// ---------------------------------------------------------------------------
// States

TEST_F(Objects, SelectedInvertsAndDisabledGreys) {
    TreeBuilder t;
    int r = root(t);
    int b = t.add(r, G_BUTTON, SELECTABLE, text(0, "OK"), 20, 20, 64, 20);
    OBJECT* tree = t.tree();
    GRect c{kChildX, kChildY, 64, 20};
    draw(tree);
    // Counts the ink inside the button. Its border lies outside this rectangle, so the count
    // covers the text alone.
    const int normal = black_in(c);
    ASSERT_GT(normal, 0);

    tree[b].ob_state = SELECTED;
    draw(tree);
    // Inverting swaps black and white in the full 64 by 20, so the black count becomes 1280 less
    // the normal one.
    EXPECT_EQ(black_in(c), 64 * 20 - normal);
    EXPECT_TRUE(text_in(c, "OK", true));

    aes_forms_test::clear_screen();
    tree[b].ob_state = DISABLED;
    draw(tree);
    int greyed = black_in(c);
    EXPECT_GT(greyed, 0);
    // Greying takes away part of the text's pixels: fewer than normal, yet not none, and the
    // letters no longer match their glyphs.
    EXPECT_LT(greyed, normal);
    EXPECT_FALSE(text_in(c, "OK"));
}

TEST_F(Objects, OutlineShadowCrossAndCheck) {
    TreeBuilder t;
    int r = root(t);
    // The objects stand far enough apart that an outline or a shadow, which reaches past its box,
    // cannot touch the next one.
    int box = t.add(r, G_BOX, NONE, intptr_t{0x00011100}, 20, 20, 40, 40, OUTLINED);
    int shadowed = t.add(r, G_BOX, NONE, intptr_t{0x00011100}, 100, 20, 40, 40, SHADOWED);
    int crossed = t.add(r, G_BOX, NONE, intptr_t{0x00001100}, 160, 20, 40, 40, CROSSED);
    int checked = t.add(r, G_STRING, NONE, text(0, "    item"), 220, 20, 64, 16, CHECKED);
    OBJECT* tree = t.tree();
    draw(tree);
    int16_t x, y;
    objc_offset(tree, static_cast<int16_t>(box), &x, &y);
    EXPECT_EQ(pixel(x - 3, y + 20), 1);  // the outline
    EXPECT_EQ(pixel(x - 2, y + 20), 0);  // the gap
    EXPECT_EQ(pixel(x - 1, y + 20), 0);
    EXPECT_EQ(pixel(x, y + 20), 1);  // the border

    objc_offset(tree, static_cast<int16_t>(shadowed), &x, &y);
    // The box covers x to x + 39. The shadow adds the two columns after it and two rows below, and
    // leaves the left side as it was.
    EXPECT_EQ(pixel(x + 40, y + 20), 1);
    EXPECT_EQ(pixel(x + 41, y + 20), 1);
    EXPECT_EQ(pixel(x + 42, y + 20), 0);
    EXPECT_EQ(pixel(x + 20, y + 41), 1);
    EXPECT_EQ(pixel(x - 1, y + 20), 0);  // nothing to the left

    objc_offset(tree, static_cast<int16_t>(crossed), &x, &y);
    // In a box 40 wide the diagonals pass row 10 at columns 10 and 39 - 10 = 29. The point at 20,
    // 5 lies between them and stays white.
    EXPECT_EQ(pixel(x + 10, y + 10), 1);
    EXPECT_EQ(pixel(x + 29, y + 10), 1);
    EXPECT_EQ(pixel(x + 20, y + 5), 0);

    objc_offset(tree, static_cast<int16_t>(checked), &x, &y);
    // The mark is drawn two pixels in, over the blanks the text starts with. A rectangle of 1 by 1
    // leaves the text a single place to start.
    EXPECT_TRUE(text_in({static_cast<int16_t>(x + 2), y, 1, 1}, "\xFB"));
}

TEST_F(Objects, ButtonBorderGrowsWithExitAndDefault) {
    struct Row {
        uint16_t flags;
        int thickness;
    } rows[] = {{SELECTABLE, 1}, {SELECTABLE | EXIT, 2}, {SELECTABLE | EXIT | DEFAULT, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.thickness);
        aes_forms_test::clear_screen();
        TreeBuilder t;
        t.add(root(t), G_BUTTON, row.flags, text(0, "Go"), 20, 20, 64, 20);
        draw(t.tree());
        for (int k = 1; k <= row.thickness; ++k) EXPECT_EQ(pixel(kChildX - k, kChildY + 10), 1);
        EXPECT_EQ(pixel(kChildX - row.thickness - 1, kChildY + 10), 0);
    }
}

TEST_F(Objects, TextJustification) {
    struct Row {
        int just;
        int offset;  // of the text from the object's left edge, in a 100-wide object
    } rows[] = {{0, 0}, {1, 100 - 16}, {2, (100 - 16) / 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.just);
        aes_forms_test::clear_screen();
        static TEDINFO ted;
        ted = make_ted(text(0, "ab"), nullptr, row.just, 0x1180, 0);
        TreeBuilder t;
        t.add(root(t), G_TEXT, NONE, &ted, 20, 20, 100, 16);
        draw(t.tree());
        EXPECT_TRUE(text_in({static_cast<int16_t>(kChildX + row.offset), kChildY, 1, 1}, "ab"));
    }
}

// Box text whose opaque text reaches every edge of its box (a text as wide
// as the box, a box one cell high) still shows its whole frame.
TEST_F(Objects, BoxTextFrameShowsOnEveryEdge) {
    struct Row {
        uint16_t type;
        int just;
    } rows[] = {{G_BOXTEXT, 0}, {G_BOXTEXT, 1}, {G_BOXTEXT, 2}, {G_FBOXTEXT, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "type " << row.type << ", just " << row.just);
        aes_forms_test::clear_screen();
        static TEDINFO ted;
        // Ten cells of 8 pixels are exactly the 80 of the box, so the text starts at its left edge
        // under any justification. The inward frame lies within the text's cells and survives only
        // if the text does not end up over it.
        ted = make_ted(text(0, "WWWWWWWWWW"), text(1, "__________"), row.just, 0x1180, 1);
        TreeBuilder t;
        t.add(root(t), row.type, NONE, &ted, 20, 20, 80, 16);
        draw(t.tree());
        const int16_t x = kChildX, y = kChildY;
        GRect edges[] = {{x, y, 80, 1},
                         {x, static_cast<int16_t>(y + 15), 80, 1},
                         {x, y, 1, 16},
                         {static_cast<int16_t>(x + 79), y, 1, 16}};
        for (const GRect& e : edges)
            EXPECT_TRUE(all_of(e, 1))
                << "edge at " << e.x << "," << e.y << " " << e.w << "x" << e.h;
        // Leaves out the one-pixel frame, so the ink counted here is that of the text.
        EXPECT_GT(black_in({static_cast<int16_t>(x + 1), static_cast<int16_t>(y + 1), 78, 14}), 0);
    }
}

// ---------------------------------------------------------------------------
// Walking: clip, depth, start object, hidden and indirect objects

TEST_F(Objects, ClipRectangleIsHonoured) {
    TreeBuilder t;
    t.add(root(t), G_BOX, NONE, intptr_t{0x00001171}, 20, 20, 100, 40);
    OBJECT* tree = t.tree();
    // The clip ends halfway through a solid box 100 wide: the left 50 columns must be black and
    // the right 50 untouched.
    objc_draw(tree, 0, MAX_DEPTH, kChildX, kChildY, 50, 40);
    EXPECT_TRUE(all_of({kChildX, kChildY, 50, 40}, 1));
    EXPECT_TRUE(all_of({kChildX + 50, kChildY, 50, 40}, 0));
}

TEST_F(Objects, DepthStartHiddenAndIndirect) {
    TreeBuilder t;
    int r = t.add(-1, G_BOX, NONE, intptr_t{0x00011100}, kRootX, kRootY, 300, 150);
    int box = t.add(r, G_BOX, NONE, intptr_t{0x00011100}, 20, 20, 120, 60);
    t.add(box, G_STRING, NONE, text(0, "Deep"), 10, 10, 64, 16);
    // With INDIRECT the object holds the address of this pointer and not the text itself, so the
    // pointer must still exist when the tree is drawn.
    static char* indirect_text = text(1, "Ind");
    int ind = t.add(r, G_BUTTON, INDIRECT, &indirect_text, 160, 20, 64, 20);
    OBJECT* tree = t.tree();
    GRect box_rect{kChildX, kChildY, 120, 60};
    GRect ind_rect{kRootX + 160, kRootY + 20, 64, 20};

    // Depth counts levels below the start object: 0 draws the root, 1 adds box and button, and the
    // string inside the box needs 2. The second call draws over the first because it only adds to
    // it.
    objc_draw(tree, 0, 0, 0, 0, 640, 480);
    EXPECT_EQ(pixel(kRootX, kRootY), 1);
    EXPECT_EQ(pixel(kChildX, kChildY), 0);  // depth 0: the root alone

    objc_draw(tree, 0, 1, 0, 0, 640, 480);
    EXPECT_EQ(pixel(kChildX, kChildY), 1);
    EXPECT_FALSE(text_in(box_rect, "Deep"));  // depth 1 stops above it
    EXPECT_TRUE(text_in(ind_rect, "Ind"));    // through the pointer

    aes_forms_test::clear_screen();
    // The screen is cleared before this because the root and the button are already on it, and the
    // checks expect neither.
    objc_draw(tree, static_cast<int16_t>(box), MAX_DEPTH, 0, 0, 640, 480);
    EXPECT_EQ(pixel(kRootX, kRootY), 0);  // only the start object's subtree
    EXPECT_TRUE(text_in(box_rect, "Deep"));
    EXPECT_FALSE(text_in(ind_rect, "Ind"));

    aes_forms_test::clear_screen();
    tree[box].ob_flags |= HIDETREE;
    draw(tree);
    EXPECT_EQ(pixel(kChildX, kChildY), 0);
    EXPECT_FALSE(text_in(box_rect, "Deep"));
    // The point lies inside the string within the hidden box. Hiding takes the whole subtree out
    // of the search, so the root is what remains under it.
    EXPECT_EQ(objc_find(tree, 0, MAX_DEPTH, kChildX + 15, kChildY + 15), 0);
    (void)ind;
}

TEST_F(Objects, OffsetAndFindOnANestedTree) {
    TreeBuilder t;
    int r = t.add(-1, G_BOX, NONE, intptr_t{0x00011100}, 10, 20, 300, 200);
    int a = t.add(r, G_IBOX, NONE, intptr_t{0}, 5, 5, 200, 150);
    int b = t.add(a, G_IBOX, NONE, intptr_t{0}, 7, 3, 100, 100);
    int c = t.add(b, G_BOX, NONE, intptr_t{0}, 1, 1, 20, 20);
    int over1 = t.add(a, G_BOX, NONE, intptr_t{0}, 120, 10, 40, 40);
    int over2 = t.add(a, G_BOX, NONE, intptr_t{0}, 130, 20, 40, 40);
    OBJECT* tree = t.tree();

    int16_t x, y;
    EXPECT_EQ(objc_offset(tree, static_cast<int16_t>(c), &x, &y), 1);
    // Each object's position is added to those of its parents up to the root: 23 across and 29
    // down.
    EXPECT_EQ(x, 10 + 5 + 7 + 1);
    EXPECT_EQ(y, 20 + 5 + 3 + 1);
    // A number past the end of the tree is answered with 0.
    EXPECT_EQ(objc_offset(tree, 99, &x, &y), 0);

    // Five pixels inside the innermost object and so inside all its parents. How deep the search
    // may go then decides which of them is found.
    const int cx = 10 + 5 + 7 + 1 + 5, cy = 20 + 5 + 3 + 1 + 5;
    EXPECT_EQ(objc_find(tree, 0, MAX_DEPTH, cx, cy), c);
    EXPECT_EQ(objc_find(tree, 0, 1, cx, cy), a);
    EXPECT_EQ(objc_find(tree, 0, 2, cx, cy), b);
    EXPECT_EQ(objc_find(tree, static_cast<int16_t>(b), MAX_DEPTH, cx, cy), c);
    EXPECT_EQ(objc_find(tree, 0, MAX_DEPTH, 5, 5), NIL);  // outside the root
    // The search covers the start object and what lies below it, so a point outside that object
    // gives NIL even though the root holds it.
    EXPECT_EQ(objc_find(tree, static_cast<int16_t>(c), MAX_DEPTH, 200, 100), NIL);
    // Where two siblings overlap, the later one (drawn on top) is found.
    EXPECT_EQ(objc_find(tree, 0, MAX_DEPTH, 15 + 135, 25 + 25), over2);
    // over1 covers 135 to 174 across and over2 starts at 145, so 150 lies in both and 137 in over1
    // alone.
    EXPECT_EQ(objc_find(tree, 0, MAX_DEPTH, 15 + 122, 25 + 12), over1);
    tree[over2].ob_flags |= HIDETREE;
    EXPECT_EQ(objc_find(tree, 0, MAX_DEPTH, 15 + 135, 25 + 25), over1);
}

TEST_F(Objects, MalformedTreesNeitherCrashNorHang) {
    struct Row {
        const char* name;
        // Damages the links of a finished tree. The numbers count in the order of adding: 0 is the
        // root, 1 to 3 its children and 4 the child of 1.
        std::function<void(TreeBuilder&)> spoil;
    } rows[] = {
        {"a child that is its own sibling", [](TreeBuilder& t) { t[2].ob_next = 2; }},
        {"siblings in a ring", [](TreeBuilder& t) { t[3].ob_next = 1; }},
        {"the root its own child", [](TreeBuilder& t) { t[0].ob_head = 0; }},
        {"a grandchild whose child is the root", [](TreeBuilder& t) { t[4].ob_head = 0; }},
        {"links past the end", [](TreeBuilder& t) { t[1].ob_next = 1000, t[4].ob_head = 77; }},
        {"negative links", [](TreeBuilder& t) { t[0].ob_head = -7; }},
        {"a chain running into another parent", [](TreeBuilder& t) { t[2].ob_next = 4; }},
        {"everything points everywhere",
         [](TreeBuilder& t) {
             // All three links of an object point two further on, so following them goes 0, 2, 4,
             // 1, 3 and back to 0 without meeting an end.
             for (int i = 0; i < 5; ++i)
                 t[i].ob_next = t[i].ob_head = t[i].ob_tail = static_cast<int16_t>((i + 2) % 5);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        aes_forms_test::clear_screen();
        TreeBuilder t;
        int r = t.add(-1, G_BOX, NONE, intptr_t{0x00011100}, kRootX, kRootY, 200, 100);
        int a = t.add(r, G_BOX, NONE, intptr_t{0x00011100}, 10, 10, 80, 80);
        t.add(r, G_BOX, NONE, intptr_t{0x00011100}, 100, 10, 80, 80);
        t.add(r, G_STRING, NONE, text(0, "s"), 10, 90, 16, 8);
        t.add(a, G_BOX, NONE, intptr_t{0x00011171}, 5, 5, 10, 10);
        row.spoil(t);
        OBJECT* tree = t.tree();
        EXPECT_EQ(objc_draw(tree, 0, MAX_DEPTH, 0, 0, 640, 480), 1);
        EXPECT_EQ(pixel(kRootX, kRootY), 1);  // what can be reached is drawn
        // Starting from each object in turn enters the damaged part from every side, so a loop the
        // root does not lead to is walked as well.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(objc_draw(tree, static_cast<int16_t>(i), MAX_DEPTH, 0, 0, 640, 480), 1);
        // The point lies inside the root, so the answer is at least 0 whatever the links say, and
        // it must be one of the five objects.
        int16_t found = objc_find(tree, 0, MAX_DEPTH, kRootX + 17, kRootY + 17);
        EXPECT_GE(found, 0);
        EXPECT_LT(found, 5);
        int16_t x, y;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(objc_offset(tree, static_cast<int16_t>(i), &x, &y), 1);
        // The result is not checked: with such links it is enough that the change and its redraw
        // come back.
        objc_change(tree, 4, 0, 0, 0, 640, 480, SELECTED, 1);
    }
}

TEST_F(Objects, ChangeRedrawsWhatLiesUnderTheObject) {
    TreeBuilder t;
    int r = t.add(-1, G_BOX, NONE, intptr_t{0x00011100}, kRootX, kRootY, 200, 100);
    int s = t.add(r, G_STRING, SELECTABLE, text(0, "ab"), 20, 20, 100, 16, SELECTED);
    OBJECT* tree = t.tree();
    draw(tree);
    // The string's rectangle is 100 wide but its two characters end at 16, so this strip is black
    // only because the object is selected.
    GRect tail{kChildX + 20, kChildY, 80, 16};  // right of the text's two cells
    ASSERT_TRUE(all_of(tail, 1));

    // A string draws just its text. To turn the strip white again the change has to redraw the
    // root's fill beneath it as well.
    EXPECT_EQ(objc_change(tree, static_cast<int16_t>(s), 0, 0, 0, 640, 480, NORMAL, 1), 1);
    EXPECT_EQ(tree[s].ob_state, NORMAL);
    EXPECT_TRUE(all_of(tail, 0));
    EXPECT_TRUE(text_in(around({kChildX, kChildY, 16, 16}), "ab"));

    objc_change(tree, static_cast<int16_t>(s), 0, 0, 0, 640, 480, SELECTED, 0);
    EXPECT_TRUE(all_of(tail, 0));  // redraw 0: only the state changes
    EXPECT_EQ(tree[s].ob_state, SELECTED);
}

}  // namespace
