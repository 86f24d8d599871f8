// The built VEXA.RSC: read back through rsrc_load against its source, and
// checked for what the program needs of it (numbers, groups, exits, states,
// alert strings, a layout that fits the screen).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/rsc_ids.h"
#include "gem/aes.h"
#include "host/aes/object_tree.h"
#include "host/aes/resource.h"
#include "host/host.h"
#include "rsc/rsc_source.h"
#include "tests/rsc/rsc_test_util.h"

namespace {

using host::aes::rsc::spec_kind;
using host::aes::rsc::SpecKind;

// Character coordinates in pixels, for an 8 x 16 cell on a 640 x 480 screen.
int16_t pixels(uint16_t word, int cell, int full_cells, int full) {
    // The low byte counts character cells and the high byte is a signed adjustment in pixels:
    // 0xFF02 with an 8-pixel cell is 2 * 8 - 1 = 15.
    int cells = word & 0xFF;
    int adj = static_cast<int8_t>(word >> 8);
    // 0x80 is the exception to the signed reading: it means +128, not -128.
    if ((word >> 8) == 0x80) adj = 128;
    // A width of 80 cells or a height of 25 means the whole screen. This matters for the height,
    // where 25 * 16 would give 400 and not 480. Callers pass -1 as full_cells for x and y, which a
    // cell count of 0 to 255 can never equal.
    return static_cast<int16_t>((cells == full_cells ? full : cells * cell) + adj);
}

// Holds the parsed source, shared by the whole suite, next to the loaded file, which SetUp loads
// anew for each test. Tests compare the two or check the loaded trees alone.
class VexaRsc : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::vector<std::string> errors;
        auto m = rsctool::parse_source(rsc_test::read_text(rsc_test::source_path()), errors);
        ASSERT_TRUE(m) << (errors.empty() ? "no source" : errors[0]);
        // Kept behind a pointer so that its lifetime is tied to the suite: made here, deleted in
        // TearDownTestSuite.
        model_ = new rsctool::Model(std::move(*m));
        host::Config config;
        config.resource_dir = VEXA_BINARY_DIR;
        // Must come before the first rsrc_load in SetUp, since this is what hands over the folder
        // where the build put VEXA.RSC.
        host::resource_init(config);
    }
    static void TearDownTestSuite() {
        delete model_;
        model_ = nullptr;
        rsrc_free();
    }
    void SetUp() override { ASSERT_EQ(rsrc_load("VEXA.RSC"), 1) << host::aes::resource_error(); }

    // A failed lookup is recorded but does not stop the test, and t starts as null, so a caller
    // that cannot rely on the number should assert on the result.
    static OBJECT* tree(int16_t n) {
        OBJECT* t = nullptr;
        EXPECT_EQ(rsrc_gaddr(R_TREE, n, &t), 1);
        return t;
    }
    // The size comes from the loader's own table, so tests that loop over a tree do not depend on
    // finding LASTOB.
    static int tree_size(int n) { return host::aes::loaded_resource()->tree_sizes[n]; }

    // Objects hold no parent link, but the last child's ob_next leads back to the parent. The walk
    // follows ob_next until it reaches an object whose ob_tail is the one just left. In the menu,
    // MENU_BAR leads to its sibling 6, then 6 leads to 0, whose tail is 6, so the answer is 0. The
    // root has ob_next -1 and gives -1.
    static int parent(const OBJECT* t, int obj) {
        for (int n = t[obj].ob_next; n != -1; obj = n, n = t[n].ob_next)
            if (t[n].ob_tail == obj) return n;
        return -1;
    }
    static std::vector<int> children(const OBJECT* t, int obj) {
        std::vector<int> out;
        // The chain ends when the last child points back to obj. An object without children has
        // the head -1 and gives an empty list.
        for (int c = t[obj].ob_head; c != -1 && c != obj; c = t[c].ob_next) out.push_back(c);
        return out;
    }
    // Reads ob_spec as a pointer, which holds only once the file is loaded. Kinds that carry no
    // text, such as boxes and images, give an empty string.
    static std::string text_of(const OBJECT& o) {
        if (spec_kind(o.ob_type) == SpecKind::String)
            return reinterpret_cast<const char*>(o.ob_spec);
        if (spec_kind(o.ob_type) == SpecKind::Tedinfo)
            return reinterpret_cast<const TEDINFO*>(o.ob_spec)->te_ptext;
        return {};
    }

    static rsctool::Model* model_;
};

rsctool::Model* VexaRsc::model_ = nullptr;

TEST_F(VexaRsc, ReadsBackObjectByObjectAsItsSourceSays) {
    ASSERT_EQ(host::aes::loaded_resource()->trees.size(), model_->trees.size());
    OBJECT* none = nullptr;
    // The number just past the last tree must be refused, which shows that the count is enforced
    // and not merely large enough.
    EXPECT_EQ(rsrc_gaddr(R_TREE, static_cast<int16_t>(model_->trees.size()), &none), 0);
    for (std::size_t t = 0; t < model_->trees.size(); ++t) {
        const rsctool::Tree& src = model_->trees[t];
        OBJECT* tr = tree(static_cast<int16_t>(t));
        ASSERT_NE(tr, nullptr);
        // Has to stop the test on a mismatch, because the loop below indexes the loaded tree by
        // the size of the source tree.
        ASSERT_EQ(tree_size(static_cast<int>(t)), static_cast<int>(src.objects.size()));
        for (std::size_t i = 0; i < src.objects.size(); ++i) {
            SCOPED_TRACE("tree " + std::to_string(t) + " object " + std::to_string(i));
            const rsctool::Object& s = src.objects[i];
            const OBJECT& o = tr[i];
            bool last = i + 1 == src.objects.size();
            EXPECT_EQ(o.ob_type, s.type);
            // The source cannot name LASTOB, as the builder sets it, so the flag is added here for
            // the last object of the tree alone.
            EXPECT_EQ(o.ob_flags, s.flags | (last ? LASTOB : 0));
            EXPECT_EQ(o.ob_state, s.state);
            EXPECT_EQ(o.ob_next, s.next);
            EXPECT_EQ(o.ob_head, s.head);
            EXPECT_EQ(o.ob_tail, s.tail);
            EXPECT_EQ(o.ob_x, pixels(s.x, 8, -1, 0));
            EXPECT_EQ(o.ob_y, pixels(s.y, 16, -1, 0));
            EXPECT_EQ(o.ob_width, pixels(s.w, 8, 80, 640));
            EXPECT_EQ(o.ob_height, pixels(s.h, 16, 25, 480));
            // What ob_spec holds depends on the type: a pointer to text, to a TEDINFO or to a
            // BITBLK, or else a plain value. Each case looks through the pointer, as the address
            // itself cannot be foretold.
            switch (spec_kind(s.type)) {
                case SpecKind::String: EXPECT_EQ(text_of(o), s.text); break;
                case SpecKind::Tedinfo: {
                    const auto* ted = reinterpret_cast<const TEDINFO*>(o.ob_spec);
                    EXPECT_STREQ(ted->te_ptext, s.ted.text.c_str());
                    EXPECT_STREQ(ted->te_ptmplt, s.ted.tmplt.c_str());
                    EXPECT_STREQ(ted->te_pvalid, s.ted.valid.c_str());
                    EXPECT_EQ(ted->te_just, s.ted.just);
                    EXPECT_EQ(ted->te_color, s.ted.color);
                    // The length fields count the closing NUL, hence the + 1.
                    EXPECT_EQ(ted->te_txtlen, static_cast<int16_t>(s.ted.text.size() + 1));
                    EXPECT_EQ(ted->te_tmplen, static_cast<int16_t>(s.ted.tmplt.size() + 1));
                    break;
                }
                case SpecKind::Bitblk: {
                    const auto* b = reinterpret_cast<const BITBLK*>(o.ob_spec);
                    EXPECT_EQ(b->bi_wb, s.image.wb);
                    EXPECT_EQ(b->bi_hl, s.image.hl);
                    EXPECT_EQ(b->bi_color, s.image.color);
                    // Must stop the test on a mismatch, or the memcmp below could read past the
                    // source's bytes.
                    ASSERT_EQ(s.image.bytes.size(), static_cast<std::size_t>(b->bi_wb * b->bi_hl));
                    EXPECT_EQ(std::memcmp(b->bi_pdata, s.image.bytes.data(), s.image.bytes.size()),
                              0);
                    break;
                }
                // ob_spec is wide enough to hold a pointer, while the file stores 32 bits, so the
                // comparison is made on the low 32 bits.
                default: EXPECT_EQ(static_cast<uint32_t>(o.ob_spec), s.obspec); break;
            }
        }
    }
    ASSERT_EQ(host::aes::loaded_resource()->free_strings.size(), model_->strings.size());
    for (std::size_t n = 0; n < model_->strings.size(); ++n) {
        char* s = nullptr;
        // Stops the test on failure, since s would still be null and could not be made into a
        // string.
        ASSERT_EQ(rsrc_gaddr(R_STRING, static_cast<int16_t>(n), &s), 1);
        EXPECT_EQ(std::string(s), model_->strings[n]);
    }
}

// Checks the tree's shape from the root down: a bar with the titles, and beside it object 6, the
// screen-sized box with one drop-down for each title. The bare numbers are objects that have no
// name here, so an item added to the menu in the source shifts them.
TEST_F(VexaRsc, MenuTreeHasTheStandardMenuLayout) {
    OBJECT* m = tree(TREE_MENU);
    EXPECT_EQ(m[0].ob_type & 0xFF, G_IBOX);
    EXPECT_EQ(m[0].ob_width, 640);
    EXPECT_EQ(m[0].ob_height, 480);
    EXPECT_EQ(children(m, 0), (std::vector<int>{MENU_BAR, 6}));
    EXPECT_EQ(children(m, MENU_BAR), (std::vector<int>{MENU_ACTIVE}));
    EXPECT_EQ(children(m, MENU_ACTIVE),
              (std::vector<int>{MENU_TITLE_DESK, MENU_TITLE_FILE, MENU_TITLE_SETTINGS}));
    EXPECT_EQ(children(m, 6), (std::vector<int>{7, 16, 22}));
    const std::vector<std::vector<int>> items = {
        {8, 9, 10, 11, 12, 13, 14, 15}, {17, 18, 19, 20, 21}, {MENU_PORT, MENU_OPTIONS}};
    const int boxes[] = {7, 16, 22};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("drop-down " + std::to_string(boxes[k]));
        const OBJECT& box = m[boxes[k]];
        // Relies on the three title numbers being consecutive and in the same order as boxes.
        const OBJECT& title = m[MENU_TITLE_DESK + k];
        EXPECT_EQ(title.ob_type & 0xFF, G_TITLE);
        EXPECT_EQ(box.ob_type & 0xFF, G_BOX);
        // Each drop-down opens under its own title.
        EXPECT_EQ(box.ob_x, m[MENU_ACTIVE].ob_x + title.ob_x);
        EXPECT_EQ(children(m, boxes[k]), items[k]);
        // A drop-down's position is relative to object 6, so both offsets are added before
        // comparing with the screen.
        EXPECT_LE(m[6].ob_x + box.ob_x + box.ob_width, 640);
        EXPECT_LE(m[6].ob_y + box.ob_y + box.ob_height, 480);
        for (int it : items[k]) {
            EXPECT_EQ(m[it].ob_type & 0xFF, G_STRING) << it;
            // Items span the full width of their drop-down.
            EXPECT_EQ(m[it].ob_width, box.ob_width) << it;
            EXPECT_EQ(m[it].ob_height, 16) << it;
        }
    }
    EXPECT_EQ(text_of(m[8]).rfind("  About Vexa", 0), 0u);
    std::string sep = text_of(m[9]);
    // npos means that no character other than '-' was found, so the separator is one unbroken
    // line.
    EXPECT_EQ(sep.find_first_not_of('-'), std::string::npos) << sep;
    EXPECT_TRUE(m[9].ob_state & DISABLED);
}

// Before anything runs, the two stop items are the ones that cannot be chosen. The whole state
// word is compared, so a stray CHECKED or SELECTED fails too.
TEST_F(VexaRsc, MenuItemsStartInTheIdleState) {
    OBJECT* m = tree(TREE_MENU);
    const struct {
        int item;
        uint16_t state;
    } cases[] = {{MENU_CAPTURE_START, 0},
                 {MENU_CLOSE, 0},
                 {MENU_CAPTURE_STOP, DISABLED},
                 {MENU_TRANSMIT_START, 0},
                 {MENU_TRANSMIT_STOP, DISABLED},
                 {MENU_PORT, 0},
                 {MENU_OPTIONS, 0}};
    for (const auto& c : cases) EXPECT_EQ(m[c.item].ob_state, c.state) << "item " << c.item;
}

TEST_F(VexaRsc, ExitButtonsEndTheirDialogs) {
    const struct {
        int16_t tree;
        int object;
        bool is_default;
    } cases[] = {{TREE_ABOUT, ABOUT_OK, true},
                 {TREE_OPTIONS, OPT_OK, true},
                 {TREE_OPTIONS, OPT_CANCEL, false},
                 {TREE_PORT, PORT_OK, true},
                 {TREE_PORT, PORT_CANCEL, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("tree " + std::to_string(c.tree) + " object " + std::to_string(c.object));
        const OBJECT& o = tree(c.tree)[c.object];
        // The full type word is compared, not just its low byte, so an extended type in the high
        // byte would fail.
        EXPECT_EQ(o.ob_type, G_BUTTON);  // extended type 0: the dialog ends on it
        // Both bits must be set: masking with the pair and comparing with the pair fails if either
        // is missing.
        EXPECT_EQ(o.ob_flags & (SELECTABLE | EXIT), SELECTABLE | EXIT);
        EXPECT_EQ((o.ob_flags & DEFAULT) != 0, c.is_default);
        EXPECT_EQ(o.ob_state & SELECTED, 0);
    }
    // No exit object anywhere has an extended type, and nothing starts selected.
    for (int16_t t : {TREE_ABOUT, TREE_OPTIONS, TREE_PORT}) {
        OBJECT* tr = tree(t);
        int defaults = 0;
        for (int i = 0; i < tree_size(t); ++i) {
            if (tr[i].ob_flags & EXIT) {
                EXPECT_EQ(tr[i].ob_type >> 8, 0) << t << "/" << i;
            }
            EXPECT_EQ(tr[i].ob_state & SELECTED, 0) << t << "/" << i;
            defaults += (tr[i].ob_flags & DEFAULT) ? 1 : 0;
        }
        // Exactly one default button in each dialog, so that it is clear which one the Return key
        // presses.
        EXPECT_EQ(defaults, 1) << "tree " << t;
    }
}

// The AES clears the other radio buttons among the children of the same parent, so two groups
// under one parent would act as a single group. Each group therefore needs a box of its own.
TEST_F(VexaRsc, RadioGroupsAreSiblingButtonsOfOneParent) {
    const struct {
        int16_t tree;
        std::vector<int> group;
    } cases[] = {
        {TREE_OPTIONS, {OPT_NEWLINE_CR, OPT_NEWLINE_LF}},
        {TREE_OPTIONS, {OPT_LINEFEED_YES, OPT_LINEFEED_NO}},
        {TREE_OPTIONS, {OPT_ECHO_ON, OPT_ECHO_OFF}},
        {TREE_OPTIONS, {OPT_LOCAL_SHOW, OPT_LOCAL_HIDE}},
        {TREE_PORT, {15, 16, 17, 18, 19, 20, 21, 22}},
        {TREE_PORT, {PORT_PARITY_EVEN, PORT_PARITY_ODD, PORT_PARITY_NONE}},
        {TREE_PORT, {PORT_DATA_7, PORT_DATA_8}},
        {TREE_PORT, {PORT_STOP_1, PORT_STOP_2}},
        {TREE_PORT, {PORT_COM1, PORT_COM2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("tree " + std::to_string(c.tree) + " group from " +
                     std::to_string(c.group[0]));
        OBJECT* t = tree(c.tree);
        int p = parent(t, c.group[0]);
        ASSERT_NE(p, -1);
        for (int obj : c.group) {
            EXPECT_EQ(parent(t, obj), p) << obj;
            // EXIT is in the mask but not in the expected value, so it must be off: choosing a
            // radio button must not end the dialog.
            EXPECT_EQ(t[obj].ob_flags & (SELECTABLE | RBUTTON | EXIT), SELECTABLE | RBUTTON) << obj;
            EXPECT_EQ(t[obj].ob_state & SELECTED, 0) << obj;
        }
        // The parent holds this group and no other radio button.
        std::vector<int> radios;
        for (int k : children(t, p))
            if (t[k].ob_flags & RBUTTON) radios.push_back(k);
        // The children come in sibling order, so this checks the order of the group as well as its
        // members.
        EXPECT_EQ(radios, c.group);
    }
}

// The eight speed buttons are reached as PORT_SPEED_110 + k, so their numbers must stay
// consecutive and in rising order of speed.
TEST_F(VexaRsc, SpeedButtonsReadInOrder) {
    OBJECT* t = tree(TREE_PORT);
    const char* speeds[] = {"110", "150", "300", "600", "1200", "2400", "4800", "9600"};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(text_of(t[PORT_SPEED_110 + k]), speeds[k]);
    EXPECT_EQ(text_of(t[PORT_COM1]), "COM1");
    EXPECT_EQ(text_of(t[PORT_COM2]), "COM2");
}

TEST_F(VexaRsc, AboutImageIsOnePlaneInWholeWords) {
    OBJECT* t = tree(TREE_ABOUT);
    EXPECT_TRUE(t[0].ob_state & OUTLINED);
    const OBJECT& o = t[ABOUT_IMAGE];
    ASSERT_EQ(o.ob_type & 0xFF, G_IMAGE);
    const auto* b = reinterpret_cast<const BITBLK*>(o.ob_spec);
    EXPECT_GT(b->bi_wb, 0);
    // The width is in bytes, and image rows are made of 16-bit words, so it must be even.
    EXPECT_EQ(b->bi_wb % 2, 0);
    EXPECT_GT(b->bi_hl, 0);
    EXPECT_LE(b->bi_wb * 8, o.ob_width);
    EXPECT_LE(b->bi_hl, o.ob_height);
    int set = 0;
    // bi_pdata is indexed by words here, so a row has bi_wb / 2 of them.
    for (int i = 0; i < b->bi_wb / 2 * b->bi_hl; ++i) set += b->bi_pdata[i] != 0;
    EXPECT_GT(set, 0) << "the image is blank";
}

// Dialogs fit the screen; every object lies inside its parent, shows its
// text whole, and overlaps none of its siblings.
// The smallest screen --size accepts is what the largest dialog covers, its
// outline included, in whole character cells.
TEST_F(VexaRsc, TheSmallestScreenIsWhatTheLargestDialogNeeds) {
    int need_w = 0, need_h = 0;
    // Tree 0 is left out, so the size is taken from trees 1 to 3.
    for (int16_t n = 1; n < 4; ++n) {
        OBJECT* t = tree(n);
        host::aes::GRect r = host::aes::object_extent(t, host::aes::TreeIndex(t), 0);
        need_w = std::max<int>(need_w, r.w);
        need_h = std::max<int>(need_h, r.h);
    }
    // Rounds up to whole cells of 8 by 16: a width of 633 becomes 640 and a height of 305 becomes
    // 320. A dialog that grows past such a step makes this test fail until the constants in the
    // host are changed too.
    EXPECT_EQ(host::kMinScreenWidth, (need_w + 7) / 8 * 8);
    EXPECT_EQ(host::kMinScreenHeight, (need_h + 15) / 16 * 16);
}

TEST_F(VexaRsc, LayoutFitsTheScreenAndDoesNotOverlap) {
    for (int16_t n = 0; n < 4; ++n) {
        OBJECT* t = tree(n);
        // The menu tree fills the whole screen, so its limits are raised by the same 6 pixels that
        // are added to the size: 640 + 6 = 646 and 480 + 6 = 486.
        EXPECT_LE(t[0].ob_width + 6, n == TREE_MENU ? 646 : 640) << "tree " << n;
        EXPECT_LE(t[0].ob_height + 6, n == TREE_MENU ? 486 : 480) << "tree " << n;
        for (int i = 0; i < tree_size(n); ++i) {
            SCOPED_TRACE("tree " + std::to_string(n) + " object " + std::to_string(i));
            const OBJECT& o = t[i];
            std::string text = text_of(o);
            // At 8 pixels a character, "COM1" needs a width of 32. Titles are exempt from this
            // check.
            if (!text.empty() && (o.ob_type & 0xFF) != G_TITLE) {
                EXPECT_LE(static_cast<int>(text.size()) * 8, o.ob_width) << text;
            }
            // The root has no parent and gives -1, which skips the check below.
            int p = parent(t, i);
            // In a menu tree the titles stand out of the bar by design.
            if (p >= 0 && n != TREE_MENU) {
                // Positions are relative to the parent, so the limits are 0 and the parent's own
                // width and height.
                EXPECT_GE(o.ob_x, 0);
                EXPECT_GE(o.ob_y, 0);
                EXPECT_LE(o.ob_x + o.ob_width, t[p].ob_width);
                EXPECT_LE(o.ob_y + o.ob_height, t[p].ob_height);
            }
            std::vector<int> kids = children(t, i);
            for (std::size_t a = 0; a < kids.size(); ++a) {
                for (std::size_t b = a + 1; b < kids.size(); ++b) {
                    const OBJECT& u = t[kids[a]];
                    const OBJECT& v = t[kids[b]];
                    // Two boxes are apart if one ends at or before the start of the other in
                    // either direction. Touching edges are allowed: a box from 0 with a width of
                    // 80 is clear of one that starts at 80.
                    bool apart = u.ob_x + u.ob_width <= v.ob_x || v.ob_x + v.ob_width <= u.ob_x ||
                                 u.ob_y + u.ob_height <= v.ob_y || v.ob_y + v.ob_height <= u.ob_y;
                    // Drop-downs share the screen box; only one is shown at a time.
                    if (!(n == TREE_MENU && i == 6)) {
                        EXPECT_TRUE(apart) << kids[a] << " overlaps " << kids[b];
                    }
                }
            }
        }
    }
}

// "[icon][line|line][button|button]": what form_alert can show.
struct Alert {
    // Stays -1 until parse_alert succeeds.
    int icon = -1;
    std::vector<std::string> lines, buttons;
};

// Cuts the string at its brackets, then checks the parts, and fills a only when the whole form is
// right. An empty string yields no parts and is refused.
bool parse_alert(const std::string& s, Alert& a) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '[') return false;
        // The first ']' ends the part, so the text of an alert cannot contain one.
        std::size_t close = s.find(']', i);
        if (close == std::string::npos) return false;
        parts.push_back(s.substr(i + 1, close - i - 1));
        // The next part must begin right here, so a character between ']' and '[' or after the
        // last ']' makes the next pass return false.
        i = close + 1;
    }
    // Exactly three parts are needed, the first a single digit from 0 to 3.
    if (parts.size() != 3 || parts[0].size() != 1 || parts[0][0] < '0' || parts[0][0] > '3')
        return false;
    a.icon = parts[0][0] - '0';
    // Empty pieces are kept, so "Yes||No" gives three, the middle one empty, and an empty part
    // gives one empty piece. That is why the caller has to test for empty buttons.
    auto split = [](const std::string& p) {
        std::vector<std::string> out;
        std::size_t start = 0, bar;
        while ((bar = p.find('|', start)) != std::string::npos) {
            out.push_back(p.substr(start, bar - start));
            start = bar + 1;
        }
        out.push_back(p.substr(start));
        return out;
    };
    a.lines = split(parts[1]);
    a.buttons = split(parts[2]);
    return true;
}

// The button counts are fixed for each alert because the number of the pressed button is what an
// alert gives back to the program, so a button added or removed in the source changes what the
// answer means.
TEST_F(VexaRsc, AlertStringsAreCompleteAlerts) {
    const struct {
        int16_t number;
        std::size_t buttons;
    } cases[] = {{ALERT_NO_WINDOW, 1},    {ALERT_CANNOT_OPEN, 1}, {ALERT_CANNOT_CREATE, 1},
                 {ALERT_WRITE_FAILED, 1}, {ALERT_READ_FAILED, 1}, {ALERT_NO_ECHO, 3},
                 {ALERT_FILE_EXISTS, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE("alert " + std::to_string(c.number));
        char* s = nullptr;
        ASSERT_EQ(rsrc_gaddr(R_STRING, c.number, &s), 1);
        Alert a;
        ASSERT_TRUE(parse_alert(s, a)) << s;
        // The parser accepts 0, an alert without an icon, but these alerts must show one.
        EXPECT_GE(a.icon, 1);
        EXPECT_GE(a.lines.size(), 1u);
        EXPECT_LE(a.lines.size(), 5u);
        for (const std::string& l : a.lines) EXPECT_LE(l.size(), 40u) << l;
        ASSERT_EQ(a.buttons.size(), c.buttons);
        for (const std::string& b : a.buttons) {
            EXPECT_FALSE(b.empty());
            EXPECT_LE(b.size(), 20u) << b;
        }
    }
    char* s = nullptr;
    // The alerts end at string 6, so number 7 must be refused. A string added to the source has to
    // be added to the cases above and this number raised.
    EXPECT_EQ(rsrc_gaddr(R_STRING, 7, &s), 0);
}

}  // namespace
