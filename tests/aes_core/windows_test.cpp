// Windows: frame sizes, rectangle lists, the minimum size, and the messages
// that clicks and drags on each part of a window produce.
#include <algorithm>
#include <cstring>
#include <vector>

#include "host/aes/internal.h"
#include "host/aes/manager.h"
#include "host/trace.h"
#include "host/vdi/framebuffer.h"
#include "tests/aes_core/aes_fixture.h"

namespace {

using aes_test::Message;
using host::aes::GRect;

constexpr uint16_t kAll = 0x0FFF;

class Windows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { aes_test::start_host(); }
    void SetUp() override { aes_test::clean_screen(); }
    void TearDown() override { aes_test::clean_screen(); }
};

bool meets(const GRect& a, const GRect& b) { return !host::aes::intersect(a, b).empty(); }

long area(const GRect& r) { return r.empty() ? 0 : static_cast<long>(r.w) * r.h; }

// Checks a rectangle list against the pixels it must cover: every visible
// pixel of the work area (inside clip, outside every occluder) exactly once.
void expect_list_covers(int16_t handle, const std::vector<GRect>& occluders, const GRect& clip) {
    std::vector<GRect> list = aes_test::rect_list(handle);
    GRect w = host::aes::intersect(aes_test::work(handle), clip);
    long pieces_area = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const GRect& p = list[i];
        EXPECT_FALSE(p.empty());
        EXPECT_EQ(area(host::aes::intersect(p, w)), area(p))
            << "piece " << i << " leaves the work area";
        for (const GRect& o : occluders)
            EXPECT_FALSE(meets(p, o)) << "piece " << i << " is covered";
        for (std::size_t j = i + 1; j < list.size(); ++j)
            EXPECT_FALSE(meets(p, list[j])) << "pieces " << i << " and " << j << " overlap";
        pieces_area += area(p);
    }
    long visible = 0;
    for (int y = w.y; y < w.y + w.h; ++y)
        for (int x = w.x; x < w.x + w.w; ++x)
            if (std::none_of(occluders.begin(), occluders.end(),
                             [&](const GRect& o) { return o.contains(x, y); }))
                ++visible;
    EXPECT_EQ(pieces_area, visible) << "handle " << handle;
}

// ---------------------------------------------------------------------------
// Frame sizes

TEST_F(Windows, CalcAddsTheFrame) {
    struct Case {
        uint16_t kind;
        GRect outer;  // of the work area 100, 100, 200, 150
    } cases[] = {
        {0, {99, 99, 202, 152}},
        {NAME, {99, 82, 202, 169}},
        {CLOSER | FULLER, {99, 82, 202, 169}},
        {NAME | INFO, {99, 65, 202, 186}},
        {INFO, {99, 82, 202, 169}},
        {UPARROW, {99, 99, 214, 152}},
        {VSLIDE, {99, 99, 214, 152}},
        {HSLIDE, {99, 99, 202, 164}},
        {SIZER, {99, 99, 214, 164}},
        {kAll, {99, 65, 214, 198}},
    };
    for (const Case& c : cases) {
        GRect o, back;
        wind_calc(WC_BORDER, c.kind, 100, 100, 200, 150, &o.x, &o.y, &o.w, &o.h);
        EXPECT_EQ(o.x, c.outer.x) << c.kind;
        EXPECT_EQ(o.y, c.outer.y) << c.kind;
        EXPECT_EQ(o.w, c.outer.w) << c.kind;
        EXPECT_EQ(o.h, c.outer.h) << c.kind;
        wind_calc(WC_WORK, c.kind, o.x, o.y, o.w, o.h, &back.x, &back.y, &back.w, &back.h);
        EXPECT_TRUE(back.x == 100 && back.y == 100 && back.w == 200 && back.h == 150) << c.kind;
    }
}

TEST_F(Windows, DesktopAndSizes) {
    int16_t cw, ch, bw, bh;
    EXPECT_EQ(graf_handle(&cw, &ch, &bw, &bh), host::aes::vdi());
    EXPECT_EQ(cw, 8);
    EXPECT_EQ(ch, 16);
    EXPECT_EQ(bw, 19);
    EXPECT_EQ(bh, 19);
    GRect d;
    wind_get(0, WF_WORKXYWH, &d.x, &d.y, &d.w, &d.h);
    EXPECT_TRUE(d.x == 0 && d.y == 19 && d.w == 640 && d.h == 461);
    // The desktop's own calls other than its queries change nothing.
    EXPECT_EQ(wind_set(0, WF_CURRXYWH, 1, 2, 3, 4), 0);
    wind_get(0, WF_WORKXYWH, &d.x, &d.y, &d.w, &d.h);
    EXPECT_TRUE(d.x == 0 && d.y == 19 && d.w == 640 && d.h == 461);
    EXPECT_EQ(wind_close(0), 0);
    EXPECT_EQ(wind_delete(0), 0);
}

TEST_F(Windows, WorkAreaFollowsTheParts) {
    int16_t h = aes_test::open_window(kAll, {100, 60, 300, 250});
    GRect w = aes_test::work(h);
    EXPECT_TRUE(w.x == 101 && w.y == 95 && w.w == 286 && w.h == 202);
    GRect f;
    wind_get(h, WF_FULLXYWH, &f.x, &f.y, &f.w, &f.h);
    EXPECT_TRUE(f.x == 0 && f.y == 19 && f.w == 640 && f.h == 461);
    wind_set(h, WF_CURRXYWH, 120, 80, 300, 250);
    GRect prev;
    wind_get(h, WF_PREVXYWH, &prev.x, &prev.y, &prev.w, &prev.h);
    EXPECT_TRUE(prev.x == 100 && prev.y == 60 && prev.w == 300 && prev.h == 250);
}

TEST_F(Windows, NeverSmallerThanItsParts) {
    // Five gadget boxes of 13 sharing their borders in the bottom row (left,
    // slider track of two, right, size box) and in the right column, under
    // the title and info lines; the height rounded up to whole cells plus 2.
    int16_t h = aes_test::open_window(kAll, {100, 60, 300, 250});
    wind_set(h, WF_CURRXYWH, 100, 60, 10, 10);
    GRect r = aes_test::current(h);
    EXPECT_EQ(r.w, 5 * 12 + 1);
    EXPECT_EQ(r.h, 6 * 16 + 2);  // 34 + 5 * 12 + 1 = 95, rounded up
    GRect w = aes_test::work(h);
    EXPECT_GE(w.w, 8);
    EXPECT_GE(w.h, 16);
    // A window without gadgets still keeps one character cell of work area.
    int16_t bare = aes_test::open_window(0, {300, 300, 2, 2});
    GRect bw = aes_test::work(bare);
    EXPECT_EQ(bw.w, 8);
    EXPECT_EQ(bw.h, 16);
    // The size box cannot drag it smaller either.
    wind_set(h, WF_TOP, 0, 0, 0, 0);
    wind_set(h, WF_CURRXYWH, 100, 60, 300, 250);
    aes_test::take_messages();
    aes_test::push_drag(390, 300, 0, 20);
    std::vector<Message> m = aes_test::take_messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0][0], WM_SIZED);
    EXPECT_EQ(m[0][6], 61);
    EXPECT_EQ(m[0][7], 98);
}

TEST_F(Windows, AtLeastEightWindowsThenNone) {
    std::vector<int16_t> handles;
    for (int16_t h; handles.size() < 64 && (h = wind_create(kAll, 0, 19, 640, 461)) > 0;) {
        EXPECT_EQ(std::count(handles.begin(), handles.end(), h), 0) << "handle given twice";
        handles.push_back(h);
    }
    EXPECT_GE(handles.size(), 8u);
    EXPECT_LT(handles.size(), 64u);
    EXPECT_EQ(wind_create(kAll, 0, 19, 640, 461), -1);
    wind_delete(handles[3]);
    EXPECT_EQ(wind_create(kAll, 0, 19, 640, 461), handles[3]);  // a freed handle comes back
}

// ---------------------------------------------------------------------------
// Rectangle lists

TEST_F(Windows, RectangleListsOfOverlappingWindows) {
    const GRect desk = host::aes::desk_rect();
    // Two windows: b covers a's lower right corner.
    GRect ra{50, 60, 300, 250}, rb{200, 150, 300, 250};
    int16_t a = aes_test::open_window(kAll, ra);
    int16_t b = aes_test::open_window(kAll, rb);
    expect_list_covers(a, {rb}, desk);
    expect_list_covers(b, {}, desk);
    EXPECT_EQ(aes_test::rect_list(a).size(), 2u);  // a band above b and the part left of it
    ASSERT_EQ(aes_test::rect_list(b).size(), 1u);

    // A third window over both, reaching into the middle of a.
    GRect rc{120, 100, 150, 140};
    int16_t c = aes_test::open_window(kAll, rc);
    expect_list_covers(a, {rb, rc}, desk);
    expect_list_covers(b, {rc}, desk);
    expect_list_covers(c, {}, desk);

    // An overlay (an open menu or a dialog) is left out of every list.
    GRect overlay{300, 250, 100, 80};
    host::aes::push_overlay(overlay);
    expect_list_covers(a, {rb, rc, overlay}, desk);
    expect_list_covers(b, {rc, overlay}, desk);
    host::aes::pop_overlay();
    expect_list_covers(b, {rc}, desk);

    // Topping a brings its whole work area back.
    wind_set(a, WF_TOP, 0, 0, 0, 0);
    expect_list_covers(a, {}, desk);
    expect_list_covers(c, {ra}, desk);
}

TEST_F(Windows, RectangleListOfAWindowPartlyOffTheDesktop) {
    // Over the menu bar and past the right edge of the screen.
    int16_t h = aes_test::open_window(kAll, {500, 5, 300, 250});
    const GRect desk = host::aes::desk_rect();
    expect_list_covers(h, {}, desk);
    for (const GRect& p : aes_test::rect_list(h)) {
        EXPECT_GE(p.y, 19);
        EXPECT_LE(p.x + p.w, 640);
    }
    EXPECT_FALSE(aes_test::rect_list(h).empty());
}

TEST_F(Windows, CoveredAndClosedWindowsHaveEmptyLists) {
    int16_t small = aes_test::open_window(kAll, {100, 100, 150, 150});
    aes_test::open_window(kAll, {50, 60, 400, 300});
    EXPECT_TRUE(aes_test::rect_list(small).empty());
    int16_t h = aes_test::open_window(kAll, {100, 60, 300, 250});
    wind_close(h);
    EXPECT_TRUE(aes_test::rect_list(h).empty());
}

// ---------------------------------------------------------------------------
// Redraws

TEST_F(Windows, OpeningAsksForTheWorkAreaAndClosingRestoresTheDesktop) {
    const host::Framebuffer& fb = host::screen();
    std::vector<uint8_t> before(fb.data(), fb.data() + fb.stride() * fb.height());
    int16_t h = wind_create(kAll, 0, 19, 640, 461);
    wind_open(h, 100, 60, 300, 250);
    std::vector<Message> m = aes_test::take_messages();
    ASSERT_EQ(m.size(), 1u);
    GRect w = aes_test::work(h);
    EXPECT_EQ(m[0][0], WM_REDRAW);
    EXPECT_EQ(m[0][3], h);
    EXPECT_TRUE(m[0][4] == w.x && m[0][5] == w.y && m[0][6] == w.w && m[0][7] == w.h);
    EXPECT_EQ(fb.pixel(100, 60), 1);   // the frame
    EXPECT_EQ(fb.pixel(200, 200), 0);  // the cleared work area
    EXPECT_NE(std::memcmp(before.data(), fb.data(), before.size()), 0);
    wind_close(h);
    EXPECT_EQ(std::memcmp(before.data(), fb.data(), before.size()), 0);
    EXPECT_TRUE(aes_test::take_messages().empty());
}

TEST_F(Windows, MovingAWindowAsksTheOneBelowForWhatItUncovered) {
    GRect ra{50, 60, 300, 250}, rb{200, 150, 300, 250};
    int16_t a = aes_test::open_window(kAll, ra);
    int16_t b = aes_test::open_window(kAll, rb);
    wind_set(b, WF_CURRXYWH, 330, 200, 300, 250);
    GRect uncovered = host::aes::intersect(aes_test::work(a), rb);
    bool a_asked = false, b_asked = false;
    for (const Message& m : aes_test::take_messages()) {
        ASSERT_EQ(m[0], WM_REDRAW);
        GRect r{m[4], m[5], m[6], m[7]};
        GRect inside = host::aes::intersect(r, uncovered);
        if (m[3] == a) a_asked = area(inside) == area(uncovered);
        if (m[3] == b) b_asked = area(host::aes::intersect(r, aes_test::work(b))) > 0;
    }
    EXPECT_TRUE(a_asked);
    EXPECT_TRUE(b_asked);
}

// ---------------------------------------------------------------------------
// Clicks and drags on the parts

// The window of these cases: all parts, outer 100, 60, 300, 250. Its right
// column runs from x 381 to 399, its bottom row from y 291 to 309; the
// vertical track from y 114 to 273, the horizontal one from x 118 to 363.
constexpr GRect kWin{100, 60, 300, 250};

TEST_F(Windows, ClicksOnThePartsBecomeMessages) {
    struct Case {
        const char* part;
        int16_t x, y;
        int16_t vslide, hslide;
        int16_t type, word4;
    } cases[] = {
        {"close box", 109, 69, 1, 1, WM_CLOSED, 0},
        {"full box", 390, 69, 1, 1, WM_FULLED, 0},
        {"up arrow", 390, 105, 1, 1, WM_ARROWED, WA_UPLINE},
        {"down arrow", 390, 290, 1, 1, WM_ARROWED, WA_DNLINE},
        {"left arrow", 109, 300, 1, 1, WM_ARROWED, WA_LFLINE},
        {"right arrow", 380, 300, 1, 1, WM_ARROWED, WA_RTLINE},
        {"below the slider", 390, 250, 1, 1, WM_ARROWED, WA_DNPAGE},
        {"above the slider", 390, 130, 1000, 1, WM_ARROWED, WA_UPPAGE},
        {"right of the slider", 300, 300, 1, 1, WM_ARROWED, WA_RTPAGE},
        {"left of the slider", 150, 300, 1, 1000, WM_ARROWED, WA_LFPAGE},
    };
    for (const Case& c : cases) {
        int16_t h = aes_test::open_window(kAll, kWin);
        wind_set(h, WF_VSLIDE, c.vslide, 0, 0, 0);
        wind_set(h, WF_HSLIDE, c.hslide, 0, 0, 0);
        aes_test::take_messages();
        aes_test::push_click(c.x, c.y);
        std::vector<Message> m = aes_test::take_messages();
        ASSERT_EQ(m.size(), 1u) << c.part;
        EXPECT_EQ(m[0][0], c.type) << c.part;
        EXPECT_EQ(m[0][1], host::aes::kManagerId) << c.part;
        EXPECT_EQ(m[0][3], h) << c.part;
        if (c.type == WM_ARROWED) {
            EXPECT_EQ(m[0][4], c.word4) << c.part;
        }
        wind_delete(h);
    }
}

std::vector<uint8_t> screen_bytes() {
    const host::Framebuffer& fb = host::screen();
    std::vector<uint8_t> bytes;
    for (int y = 0; y < fb.height(); ++y)
        bytes.insert(bytes.end(), fb.line(y), fb.line(y) + (fb.width() + 7) / 8);
    return bytes;
}

// A slider moved or resized redraws its own track and nothing else of the
// frame, and leaves the picture a whole redraw of the frame gives.
TEST_F(Windows, ASliderSetRedrawsItsTrackAlone) {
    struct Case {
        const char* what;
        int16_t field, value;
        host::PixelRect track;  // inclusive corners
    } cases[] = {
        {"vertical position", WF_VSLIDE, 700, {381, 106, 399, 285}},
        {"vertical size", WF_VSLSIZE, 300, {381, 106, 399, 285}},
        {"horizontal position", WF_HSLIDE, 700, {112, 291, 375, 309}},
        {"horizontal size", WF_HSLSIZE, 300, {112, 291, 375, 309}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int16_t h = aes_test::open_window(kAll, kWin);
        wind_set(h, WF_NAME, "Sliders");
        wind_set(h, WF_INFO, "Info line");
        host::screen().take_dirty();
        wind_set(h, c.field, c.value, 0, 0, 0);
        const host::PixelRect d = host::screen().take_dirty();
        ASSERT_FALSE(d.empty()) << "nothing was drawn";
        EXPECT_GE(d.x1, c.track.x1);
        EXPECT_GE(d.y1, c.track.y1);
        EXPECT_LE(d.x2, c.track.x2);
        EXPECT_LE(d.y2, c.track.y2);
        const std::vector<uint8_t> after = screen_bytes();
        wind_set(h, WF_NAME, "Sliders");  // the whole frame again
        EXPECT_TRUE(screen_bytes() == after) << "the track differs from a whole redraw";
        wind_delete(h);
    }
}

TEST_F(Windows, AnArrowHeldDownRepeatsUntilReleased) {
    int16_t h = aes_test::open_window(kAll, kWin);
    aes_test::push_mouse(390, 290, 0);
    aes_test::push_mouse(390, 290, 1);  // the down arrow, held
    std::vector<Message> m = aes_test::take_messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0][4], WA_DNLINE);
    // Each wait while it is held brings one more.
    for (int i = 0; i < 2; ++i) {
        int16_t msg[8] = {};
        evnt_mesag(msg);
        EXPECT_EQ(msg[0], WM_ARROWED);
        EXPECT_EQ(msg[3], h);
        EXPECT_EQ(msg[4], WA_DNLINE);
    }
    // Repeats wait for the accessory to take the one before.
    int16_t mx, my, mb, ks, key, clicks;
    evnt_timer(300, 0);
    EXPECT_EQ(host::aes::queued_messages(), 1u);
    aes_test::take_messages();
    // Released: no more, however long the next wait.
    aes_test::push_mouse(390, 290, 0);
    int16_t msg[8];
    int16_t ev = evnt_multi(MU_MESAG | MU_TIMER, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, msg, 300, 0,
                            &mx, &my, &mb, &ks, &key, &clicks);
    EXPECT_EQ(ev, MU_TIMER);
}

TEST_F(Windows, ClicksInTheWorkAreaAndTheInfoLineAreNoMessages) {
    int16_t h = aes_test::open_window(kAll, kWin);
    aes_test::push_click(109, 87);  // the info line
    EXPECT_TRUE(aes_test::take_messages().empty());
    aes_test::push_click(240, 200);  // the work area: a button event for the accessory
    int16_t msg[8], mx, my, mb, ks, key, clicks;
    int16_t ev = evnt_multi(MU_BUTTON | MU_MESAG | MU_TIMER, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            msg, 0, 0, &mx, &my, &mb, &ks, &key, &clicks);
    EXPECT_TRUE(ev & MU_BUTTON);
    EXPECT_FALSE(ev & MU_MESAG);
    EXPECT_EQ(mx, 240);
    EXPECT_EQ(my, 200);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(aes_test::take_messages().empty());
    (void)h;
}

TEST_F(Windows, WithTheMouseTakenEveryClickIsTheAccessorys) {
    int16_t h = aes_test::open_window(kAll, kWin);
    wind_update(BEG_MCTRL);
    aes_test::push_click(109, 69);  // the close box
    aes_test::push_click(40, 9);    // the desk title
    int16_t msg[8], mx, my, mb, ks, key, clicks;
    auto button = [&](int16_t state) {
        return evnt_multi(MU_BUTTON | MU_MESAG | MU_TIMER, 1, 1, state, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          0, msg, 0, 0, &mx, &my, &mb, &ks, &key, &clicks);
    };
    int16_t first = button(1);
    EXPECT_EQ(mx, 109);
    button(0);  // its release
    int16_t second = button(1);
    EXPECT_EQ(mx, 40);
    button(0);
    wind_update(END_MCTRL);
    EXPECT_EQ(first & (MU_BUTTON | MU_MESAG), MU_BUTTON);
    EXPECT_EQ(second & (MU_BUTTON | MU_MESAG), MU_BUTTON);
    EXPECT_TRUE(aes_test::take_messages().empty());
    // Given back, the close box is the screen manager's again.
    aes_test::push_click(109, 69);
    std::vector<Message> m = aes_test::take_messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0][0], WM_CLOSED);
    EXPECT_EQ(m[0][3], h);
}

TEST_F(Windows, DragsBecomeMessages) {
    struct Case {
        const char* what;
        int16_t vslsize, hslsize, vslide, hslide;
        int16_t from_x, from_y, to_x, to_y;
        int16_t type;
        int16_t words[4];  // words 4..7 (only word 4 for sliders)
    } cases[] = {
        {"title bar", -1, -1, 1, 1, 250, 69, 290, 99, WM_MOVED, {140, 90, 300, 250}},
        // Its bottom line stays above the desk's (479): no row is cut.
        {"title bar over the bottom edge",
         -1,
         -1,
         1,
         1,
         250,
         69,
         250,
         469,
         WM_MOVED,
         {100, 229, 300, 250}},
        {"size box", -1, -1, 1, 1, 390, 300, 420, 320, WM_SIZED, {100, 60, 330, 270}},
        // A slider of a fifth of the 180-pixel track travels 144 pixels.
        {"vertical slider half way", 200, -1, 1, 1, 390, 120, 390, 192, WM_VSLID, {500}},
        {"vertical slider to the end", 250, -1, 1, 1, 390, 120, 390, 470, WM_VSLID, {1000}},
        {"vertical slider to the top", 250, -1, 1000, 1, 390, 260, 390, 20, WM_VSLID, {0}},
        {"horizontal slider to the end", -1, 500, 1, 1, 125, 300, 635, 300, WM_HSLID, {1000}},
    };
    for (const Case& c : cases) {
        int16_t h = aes_test::open_window(kAll, kWin);
        wind_set(h, WF_VSLSIZE, c.vslsize, 0, 0, 0);
        wind_set(h, WF_HSLSIZE, c.hslsize, 0, 0, 0);
        wind_set(h, WF_VSLIDE, c.vslide, 0, 0, 0);
        wind_set(h, WF_HSLIDE, c.hslide, 0, 0, 0);
        aes_test::take_messages();
        aes_test::push_drag(c.from_x, c.from_y, c.to_x, c.to_y);
        std::vector<Message> m = aes_test::take_messages();
        ASSERT_EQ(m.size(), 1u) << c.what;
        EXPECT_EQ(m[0][0], c.type) << c.what;
        EXPECT_EQ(m[0][3], h) << c.what;
        int n = (c.type == WM_MOVED || c.type == WM_SIZED) ? 4 : 1;
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(m[0][4 + i], c.words[i]) << c.what << " word " << 4 + i;
        // The AES only reports: the window stays where it was.
        GRect r = aes_test::current(h);
        EXPECT_TRUE(r.x == kWin.x && r.y == kWin.y && r.w == kWin.w && r.h == kWin.h) << c.what;
        wind_delete(h);
    }
}

TEST_F(Windows, AClickOnAWindowBelowTopsIt) {
    GRect ra{50, 60, 300, 250}, rb{200, 150, 300, 250};
    int16_t a = aes_test::open_window(kAll, ra);
    int16_t b = aes_test::open_window(kAll, rb);
    int16_t top, dummy;
    wind_get(0, WF_TOP, &top, &dummy, &dummy, &dummy);
    EXPECT_EQ(top, b);
    EXPECT_EQ(wind_find(250, 200), b);
    EXPECT_EQ(wind_find(100, 120), a);
    EXPECT_EQ(wind_find(600, 450), 0);
    // Even the close box of a window below only tops it.
    aes_test::push_click(59, 69);
    std::vector<Message> m = aes_test::take_messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0][0], WM_TOPPED);
    EXPECT_EQ(m[0][3], a);
    wind_set(a, WF_TOP, 0, 0, 0, 0);
    wind_get(b, WF_TOP, &top, &dummy, &dummy, &dummy);
    EXPECT_EQ(top, a);
    // What b covered of a is asked for again.
    GRect covered = host::aes::intersect(aes_test::work(a), rb);
    m = aes_test::take_messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0][0], WM_REDRAW);
    EXPECT_EQ(m[0][3], a);
    GRect asked{m[0][4], m[0][5], m[0][6], m[0][7]};
    EXPECT_EQ(area(host::aes::intersect(asked, covered)), area(covered));
    // Now the close box works.
    aes_test::push_click(59, 69);
    m = aes_test::take_messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0][0], WM_CLOSED);
}

}  // namespace
