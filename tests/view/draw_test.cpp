// Drawing the ring into a real window: the calls the host served and the
// pixels they left, read back off the headless screen.
#include "view/draw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/globals.h"
#include "dialogs/settings.h"
#include "gem/aes.h"
#include "gem/vdi.h"
#include "host/trace.h"
#include "host/vdi/framebuffer.h"
#include "tests/support/screen_text.h"
#include "tests/view/view_fixture.h"
#include "view/ring.h"
#include "view/view.h"

namespace {

using vexa_test::Call;
using vexa_test::call_names;
using vexa_test::calls;

// Copies the screen's bytes so that two moments can be compared. A byte holds eight pixels, so the
// pixel at x, y lies in byte y * stride + x / 8.
std::vector<uint8_t> snapshot() {
    const host::Framebuffer& fb = host::screen();
    return {fb.data(), fb.data() + static_cast<std::size_t>(fb.stride()) * fb.height()};
}

int pixel(int x, int y) { return host::screen().pixel(x, y); }

// Paints a rectangle black on the program's workstation, so that a clear
// or a redraw shows.
void paint_black(const Rect& r) {
    // vr_recfl takes two corner points, the second inclusive, hence the conversion. The black fill
    // colour stays set on the workstation afterwards, so the code under test must select its own
    // before it clears.
    int16_t p[4];
    rect_to_points(r, p);
    vsf_interior(vdi_handle, FIS_SOLID);
    vsf_color(vdi_handle, 1);
    vswr_mode(vdi_handle, MD_REPLACE);
    vr_recfl(vdi_handle, p);
}

bool all_colour(const Rect& r, int colour) {
    for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x) {
            if (pixel(x, y) != colour) return false;
        }
    }
    return true;
}

// Text is placed by its baseline, at work.y + 15 for row 0 with a cell height of 16. The cell
// itself runs from work.y + 2 to work.y + 17, so descenders use its last two pixel rows and a band
// of two rows stays free above row 0.
int baseline(int k) { return view_state.work.y - 1 + (k + 1) * view_state.cell_h; }

// What visible row k shows on the screen, trailing blanks trimmed.
std::string screen_row(int k) {
    return vexa_test::read_text(view_state.work.x, baseline(k), view_state.cols);
}

class Draw : public ::testing::Test {
protected:
    void SetUp() override {
        vexa_test::open_new_window(handle_);
        // A fatal assertion in the helper ends just the helper, so its failure has to be tested
        // here before the view is used. Clearing the trace last keeps the calls made while opening
        // the window out of the counts.
        if (HasFatalFailure()) return;
        view_state.first_col = 0;
        host::trace_clear();
    }
    void TearDown() override {
        vexa_test::close_text_window(handle_);
        view_state.mouse_in_work = 0;
    }

    // Lines "line 0" .. "line <count-1>" and a current line with `current`.
    void lines(int count, const std::string& current) {
        vexa_test::fill_ring(count);
        ring_put_string(current.c_str());
    }

    int16_t handle_ = 0;
};

TEST_F(Draw, AllLinesClearsAndDrawsFourLinesOnTheirBaselines) {
    lines(3, "line 3");
    view_state.first_line = screen_ring.oldest;
    paint_black(view_state.work);
    host::trace_clear();
    draw_all_lines(view_state.work);

    std::vector<Call> texts = calls("v_gtext");
    ASSERT_EQ(texts.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(texts[k].args, (std::vector<long>{vdi_handle, view_state.work.x, baseline(k)}));
        EXPECT_EQ(texts[k].text, "line " + std::to_string(k));
        EXPECT_EQ(screen_row(k), "line " + std::to_string(k));
    }
    // Below the text the work area is clear.
    const Rect& w = view_state.work;
    // Row 3's cell ends at w.y + 65, so the area from w.y + 68 down holds no text. It was painted
    // black before, so white here comes from the clear.
    EXPECT_TRUE(all_colour(
        {w.x, static_cast<int16_t>(w.y + 4 * 16 + 4), w.w, static_cast<int16_t>(w.h - 4 * 16 - 4)},
        0));
    // The fill is set up and done before the text attributes, and the clip encloses the whole
    // sequence. No graf_mouse appears because mouse_in_work is 0.
    const std::vector<std::string> order = {
        "vs_clip",   "vsf_interior", "vsf_color", "vr_recfl", "vsl_color", "vswr_mode", "vsl_type",
        "vswr_mode", "v_gtext",      "v_gtext",   "v_gtext",  "v_gtext",   "vs_clip"};
    EXPECT_EQ(call_names(), order);
    std::vector<Call> clips = calls("vs_clip");
    EXPECT_EQ(clips.front().args,
              (std::vector<long>{vdi_handle, 1, w.x, w.y, w.x + w.w - 1, w.y + w.h - 1}));
    EXPECT_EQ(clips.back().args.at(1), 0);
    EXPECT_EQ(calls("vr_recfl").at(0).args,
              (std::vector<long>{vdi_handle, w.x, w.y, w.x + w.w - 1, w.y + w.h - 1}));
}

TEST_F(Draw, PointerHiddenOnlyWhileItIsOverTheWorkArea) {
    lines(1, "x");
    view_state.first_line = screen_ring.oldest;
    view_state.mouse_in_work = 1;
    draw_all_lines(view_state.work);
    draw_one_line(0);
    std::vector<Call> mouse = calls("graf_mouse");
    // M_OFF and M_ON nest in the AES, so a hide without its show would leave the pointer hidden
    // after the drawing.
    ASSERT_EQ(mouse.size(), 4u);
    EXPECT_EQ(mouse[0].args.at(0), M_OFF);
    EXPECT_EQ(mouse[1].args.at(0), M_ON);
    EXPECT_EQ(mouse[2].args.at(0), M_OFF);
    EXPECT_EQ(mouse[3].args.at(0), M_ON);
    std::vector<std::string> names = call_names();
    EXPECT_EQ(names[3], "graf_mouse");  // after the fill attributes, before the fill
    EXPECT_EQ(names[4], "vr_recfl");
}

struct CountCase {
    const char* name;
    int line_ends;
    int first_from_end;  // first_line this many slots before end; 0: oldest
    std::size_t texts;
};

TEST_F(Draw, AllLinesCountTable) {
    // first_from_end counts back from end, the slot after the current line, so 3 starts the view
    // at the third newest line and leaves three rows to draw. From the oldest line of a full ring
    // the limit is the window instead: ten whole rows and one cut row make 11.
    const CountCase cases[] = {
        {"four_in_use", 3, 0, 4},
        {"full_from_oldest", 100, 0, 11},  // the eleventh in the partly visible band
        {"full_ten_before_end", 100, 10, 10},
        {"full_three_before_end", 100, 3, 3},
        {"one_in_use", 0, 0, 1},
    };
    for (const CountCase& c : cases) {
        lines(c.line_ends, "now");
        view_state.first_line =
            c.first_from_end == 0
                ? screen_ring.oldest
                : ring_back(screen_ring.end, 80, static_cast<int16_t>(c.first_from_end));
        host::trace_clear();
        draw_all_lines(view_state.work);
        EXPECT_EQ(vexa_test::program_count("v_gtext"), c.texts) << c.name;
    }
}

// The eleventh line lies below the work area's last whole row: the clip
// keeps every pixel below the work area as it was.
TEST_F(Draw, PartlyVisibleRowIsCutByTheClip) {
    lines(100, "now");
    view_state.first_line = screen_ring.oldest;
    const Rect& w = view_state.work;
    std::vector<uint8_t> before = snapshot();
    draw_all_lines(w);
    std::vector<uint8_t> after = snapshot();
    const host::Framebuffer& fb = host::screen();
    for (int y = 0; y < fb.height(); ++y) {
        bool inside = y >= w.y && y < w.y + w.h;
        if (inside) continue;
        for (int i = 0; i < fb.stride(); ++i) {
            std::size_t at = static_cast<std::size_t>(y) * fb.stride() + i;
            ASSERT_EQ(before[at], after[at]) << "screen line " << y << " changed";
        }
    }
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(screen_row(k), "line " + std::to_string(22 + k)) << k;
    }
}

struct OneLineCase {
    const char* name;
    int16_t row;
    std::size_t texts;
};

TEST_F(Draw, OneLineTable) {
    // Four lines are in use, so rows 0 to 3 draw once. Row 4 falls on the slot at end, which holds
    // no line of the ring, and must draw nothing.
    const OneLineCase cases[] = {{"first", 0, 1},        {"middle", 2, 1},   {"current", 3, 1},
                                 {"past_current", 4, 0}, {"far_past", 9, 0}, {"negative", -1, 0}};
    lines(3, "line 3");
    view_state.first_line = screen_ring.oldest;
    for (const OneLineCase& c : cases) {
        host::trace_clear();
        draw_one_line(c.row);
        std::vector<Call> texts = calls("v_gtext");
        ASSERT_EQ(texts.size(), c.texts) << c.name;
        EXPECT_EQ(vexa_test::program_count("vs_clip"), 0u) << c.name;  // the caller's business
        if (c.texts == 1) {
            EXPECT_EQ(texts[0].args.at(2), baseline(c.row)) << c.name;
            EXPECT_EQ(texts[0].text, "line " + std::to_string(c.row)) << c.name;
        }
    }
}

TEST_F(Draw, RowsShowTheirSlotFromFirstCol) {
    vexa_test::fill_ring(0);
    ring_put_string("0123456789abcdefghijklmnopqrstuvwxyz");
    view_state.first_line = screen_ring.oldest;
    // The text has 36 characters and the view 20 columns. At first_col 30 six characters are left;
    // at 36 the start falls on the NUL, and at 79 on the slot's last byte, also a NUL. Both still
    // make a v_gtext call, with an empty string.
    const struct {
        int16_t first_col;
        std::string shown;
    } cases[] = {{0, "0123456789abcdefghij"},
                 {10, "abcdefghijklmnopqrst"},
                 {30, "uvwxyz"},
                 {36, ""},
                 {79, ""}};
    for (const auto& c : cases) {
        view_state.first_col = c.first_col;
        host::trace_clear();
        draw_all_lines(view_state.work);
        EXPECT_EQ(screen_row(0), c.shown) << c.first_col;
        // The string handed over is the whole rest of the slot, 36 characters at first_col 0
        // although 20 fit the view; the clip cuts it at the right edge.
        EXPECT_EQ(calls("v_gtext").at(0).text, std::string(&screen_ring.lines[0][c.first_col]));
    }
}

// ---------------------------------------------------------------------------
// The cursor bar

// The bar's pixels for the cursor in view column c and visible row k.
void expect_bar(int c, int k, int colour) {
    const Rect& w = view_state.work;
    // Column 5 in row 2 gives x = w.x + 41 and y from w.y + 34 to w.y + 49, the 16 pixel rows of
    // that cell.
    int x = w.x + c * 8 + 1;
    for (int y = w.y + k * 16 + 2; y <= w.y + (k + 1) * 16 + 1; ++y) {
        ASSERT_EQ(pixel(x, y), colour) << "y " << y - w.y;
    }
    // One pixel wide, cell_h long: its neighbours are background here.
    EXPECT_EQ(pixel(x - 1, w.y + k * 16 + 8), 0);
    EXPECT_EQ(pixel(x + 1, w.y + k * 16 + 8), 0);
    EXPECT_EQ(pixel(x, w.y + k * 16 + 1), 0);
    EXPECT_EQ(pixel(x, w.y + (k + 1) * 16 + 2), 0);
}

TEST_F(Draw, CursorBarAtColumnFiveRowTwo) {
    vexa_test::fill_ring(0);
    ring_put_string("ab\rcd\rhello");  // nothing else in column 5 near the bar
    view_state.first_line = screen_ring.oldest;
    draw_all_lines(view_state.work);
    ASSERT_EQ(screen_ring.cursor_col, 5);
    host::trace_clear();
    cursor_on();
    expect_bar(5, 2, 1);
    const Rect& w = view_state.work;
    std::vector<Call> line = calls("v_pline");
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0].args,
              (std::vector<long>{vdi_handle, 2, w.x + 41, w.y + 49, w.x + 41, w.y + 34}));
    // The clip and the hidden pointer enclose the line, and wind_update encloses everything so
    // that the windows cannot change in between. The graf_mouse pair is expected although this
    // test does not set mouse_in_work.
    const std::vector<std::string> order = {"wind_update", "vsl_color",  "vswr_mode",  "vsl_type",
                                            "vsl_width",   "graf_mouse", "vs_clip",    "v_pline",
                                            "vs_clip",     "graf_mouse", "wind_update"};
    EXPECT_EQ(call_names(), order);
    EXPECT_EQ(calls("wind_update").front().args.at(0), BEG_UPDATE);
    EXPECT_EQ(calls("wind_update").back().args.at(0), END_UPDATE);
    EXPECT_EQ(calls("vsl_color").at(0).args.at(1), 1);

    // The bar is removed by drawing the same line in colour 0, not by restoring what was there.
    // The trace was not cleared in between, so back() picks the colour set by cursor_off.
    cursor_off();
    expect_bar(5, 2, 0);
    EXPECT_EQ(calls("vsl_color").back().args.at(1), 0);
    EXPECT_EQ(screen_row(2), "hello");
}

TEST_F(Draw, CursorScrolledOutOfViewIsCutAway) {
    lines(2, "abc");
    view_state.first_line = screen_ring.oldest;
    // The cursor is in column 3, so with first_col 10 its view column is -7 and the bar would land
    // at w.x - 55, left of the work area. The snapshots compare the whole screen, so a bar drawn
    // outside the window would show.
    view_state.first_col = 10;
    draw_all_lines(view_state.work);
    std::vector<uint8_t> before = snapshot();
    cursor_on();
    EXPECT_EQ(snapshot(), before);
}

// ---------------------------------------------------------------------------
// The one-line scroll

TEST_F(Draw, OneLineScrollOfAFullyVisibleWindow) {
    lines(10, "line 10");
    view_state.first_line = screen_ring.oldest;
    draw_all_lines(view_state.work);
    ASSERT_EQ(screen_row(9), "line 9");
    // scroll_up_one_line draws for a first_line that has already moved, so it is advanced first.
    // The ring starts at slot 0 here, so adding 1 needs no wrap at 80.
    view_state.first_line = static_cast<int16_t>(screen_ring.oldest + 1);
    host::trace_clear();
    scroll_up_one_line();

    EXPECT_EQ(vexa_test::program_count("vro_cpyfm"), 1u);
    EXPECT_EQ(vexa_test::program_count("vr_recfl"), 2u);  // the bottom row and the top band
    std::vector<Call> texts = calls("v_gtext");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "line 10");
    EXPECT_EQ(texts[0].args.at(2), baseline(9));
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(screen_row(k), "line " + std::to_string(k + 1)) << k;
    }
    const ViewState& v = view_state;
    const Rect& f = v.scroll_from;
    const Rect& t = v.scroll_to;
    EXPECT_EQ(
        calls("vro_cpyfm").at(0).args,
        (std::vector<long>{vdi_handle, S_ONLY, f.x, f.y, f.x + f.w - 1, f.y + f.h - 1, t.x, t.y,
                           t.x + t.w - 1, t.y + t.h - 1, 0, 0}));  // both forms: the screen
    const Rect& c = v.scroll_clear;
    EXPECT_EQ(calls("vr_recfl").at(0).args,
              (std::vector<long>{vdi_handle, c.x, c.y, c.x + c.w - 1, c.y + c.h - 1}));
    std::vector<Call> updates = calls("wind_update");
    ASSERT_EQ(updates.size(), 2u);
    std::vector<std::string> names = call_names();
    EXPECT_EQ(names.front(), "wind_update");
    EXPECT_EQ(names.back(), "wind_update");
    std::vector<Call> mouse = calls("graf_mouse");
    ASSERT_EQ(mouse.size(), 3u);
    EXPECT_EQ(mouse[0].args.at(0), M_OFF);
    EXPECT_EQ(mouse[1].args.at(0), ARROW);
    EXPECT_EQ(mouse[2].args.at(0), M_ON);
}

// The copy moves the bottom pixel rows of the line that scrolls out (its
// descenders) into the band above the first row's cell; they must not stay.
TEST_F(Draw, OneLineScrollLeavesNothingAboveTheFirstRow) {
    vexa_test::fill_ring(0);
    for (int i = 0; i < 11; ++i) ring_put_string("gjpqy gjpqy gjpqy\r");
    view_state.first_line = screen_ring.oldest;
    draw_all_lines(view_state.work);
    const ViewState& v = view_state;
    // These are the last two pixel rows of row 0's cell, work.y + 16 and work.y + 17. Moved up by
    // cell_h they land on work.y and work.y + 1, the band tested after the scroll.
    const Rect row0_bottom = {v.work.x, static_cast<int16_t>(v.work.y + v.cell_h), v.work.w, 2};
    ASSERT_FALSE(all_colour(row0_bottom, 0));  // the descenders are there to be copied
    view_state.first_line = static_cast<int16_t>(screen_ring.oldest + 1);
    scroll_up_one_line();
    EXPECT_TRUE(all_colour({v.work.x, v.work.y, v.work.w, 2}, 0));
    for (int k = 0; k < 10; ++k) EXPECT_EQ(screen_row(k), "gjpqy gjpqy gjpqy") << k;
}

// Another window over the lower half: the visible upper piece is drawn in
// full, nothing is copied, and the other window keeps its pixels.
TEST_F(Draw, OneLineScrollUnderACoveringWindowRedrawsInFull) {
    lines(10, "line 10");
    view_state.first_line = screen_ring.oldest;
    draw_all_lines(view_state.work);
    // A copy, because opening the second window changes view_state; it is put back below together
    // with window_handle.
    const ViewState ours = view_state;
    const Rect w = ours.work;
    // Place the other window's outer top edge half-way down our work area,
    // reaching past both sides and below.
    int16_t ox = 0, oy = 0, ow = 0, oh = 0;
    // wind_calc turns a sample work area at y 200 into its outer frame, so 200 - oy is the height
    // of the border above a work area. Adding that to top gives the work y whose outer edge falls
    // on top.
    wind_calc(WC_BORDER, 0x0FFF, 100, 200, 100, 100, &ox, &oy, &ow, &oh);
    // Row 3's cell ends at w.y + 65 and is fully visible; row 4's ends at w.y + 81, the first
    // covered pixel row. That is why just four rows are read back below.
    const int16_t top = static_cast<int16_t>(w.y + 81);
    int16_t cover = vexa_test::open_text_window(static_cast<int16_t>(w.x - 40),
                                                static_cast<int16_t>(top + (200 - oy)),
                                                static_cast<int16_t>(w.w + 80), 160);
    ASSERT_GT(cover, 0);
    Rect outer = {};
    wind_get(cover, WF_CURRXYWH, &outer.x, &outer.y, &outer.w, &outer.h);
    ASSERT_EQ(outer.y, top);
    // Back to our window's view; the covering one stays on top.
    view_state = ours;
    window_handle = handle_;
    Rect covered = {w.x, top, w.w, static_cast<int16_t>(w.y + w.h - top)};
    std::vector<uint8_t> before = snapshot();
    view_state.first_line = static_cast<int16_t>(screen_ring.oldest + 1);
    host::trace_clear();
    scroll_up_one_line();

    // A raster copy would take part of its source from the other window's pixels, so the visible
    // piece has to be drawn anew. The v_gtext calls include rows that the clip cuts away.
    EXPECT_EQ(vexa_test::program_count("vro_cpyfm"), 0u);
    EXPECT_GE(vexa_test::program_count("v_gtext"), 10u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(screen_row(k), "line " + std::to_string(k + 1)) << k;
    }
    std::vector<uint8_t> after = snapshot();
    const host::Framebuffer& fb = host::screen();
    for (int y = covered.y; y < covered.y + covered.h; ++y) {
        for (int x = covered.x; x < covered.x + covered.w; ++x) {
            // Whole bytes are compared, so a few pixels beside the covered rectangle are included;
            // the other window reaches past both sides, so they belong to it too.
            std::size_t at = static_cast<std::size_t>(y) * fb.stride() + x / 8;
            ASSERT_EQ(before[at], after[at]) << "covered pixel " << x << "," << y;
        }
    }
    vexa_test::close_text_window(cover);
    window_handle = handle_;
}

// ---------------------------------------------------------------------------
// Redraw and clear

TEST_F(Draw, RedrawDrawsOnlyInsideTheMessageArea) {
    lines(5, "line 5");
    view_state.first_line = screen_ring.oldest;
    const Rect& w = view_state.work;
    paint_black(w);
    // 50 pixel rows end exactly with row 2's cell: the band of 2 above row 0 and three cells of
    // 16. The six lines are still sent to v_gtext, and the clip keeps them out of the lower part.
    Rect upper = {w.x, w.y, w.w, 3 * 16 + 2};
    Rect lower = {w.x, static_cast<int16_t>(w.y + upper.h), w.w,
                  static_cast<int16_t>(w.h - upper.h)};
    host::trace_clear();
    redraw_window(handle_, upper);
    EXPECT_GE(vexa_test::program_count("v_gtext"), 6u);
    EXPECT_EQ(screen_row(0), "line 0");
    EXPECT_EQ(screen_row(1), "line 1");
    EXPECT_TRUE(all_colour(lower, 1));  // outside the area nothing changed
    std::vector<std::string> names = call_names();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "wind_update");
    EXPECT_EQ(names.back(), "wind_update");
    std::vector<Call> mouse = calls("graf_mouse");
    ASSERT_EQ(mouse.size(), 2u);
    EXPECT_EQ(mouse[0].args.at(0), M_OFF);
    EXPECT_EQ(mouse[1].args.at(0), M_ON);
}

TEST_F(Draw, RedrawOfAnotherWindowWalksItsListAndDrawsNothing) {
    lines(5, "line 5");
    view_state.first_line = screen_ring.oldest;
    const Rect w = view_state.work;
    int16_t other = vexa_test::open_text_window(16, 64, 20 * 8 + 1, 10 * 16 + 2);
    ASSERT_GT(other, 0);
    window_handle = handle_;
    view_state.work = w;
    host::trace_clear();
    redraw_window(other, Rect{0, 0, 640, 480});
    EXPECT_EQ(vexa_test::program_count("v_gtext"), 0u);
    EXPECT_EQ(vexa_test::program_count("vr_recfl"), 0u);
    // The rectangle list asked for must be that of the window named in the message, not that of
    // window_handle, which differs here.
    std::vector<Call> gets = calls("wind_get");
    ASSERT_FALSE(gets.empty());
    EXPECT_EQ(gets[0].args.at(0), other);
    EXPECT_EQ(gets[0].args.at(1), WF_FIRSTXYWH);
    vexa_test::close_text_window(other);
    window_handle = handle_;
}

TEST_F(Draw, ClearWorkAreaPaintsItWhiteWithinTheClip) {
    const Rect& w = view_state.work;
    paint_black(w);
    Rect left = {w.x, w.y, 80, w.h};
    host::trace_clear();
    clear_work_area(left);
    EXPECT_TRUE(all_colour(left, 0));
    EXPECT_TRUE(
        all_colour({static_cast<int16_t>(w.x + 80), w.y, static_cast<int16_t>(w.w - 80), w.h}, 1));
    const std::vector<std::string> order = {"vs_clip",  "vsf_interior", "vsf_color", "graf_mouse",
                                            "vr_recfl", "graf_mouse",   "vs_clip"};
    EXPECT_EQ(call_names(), order);
}

// ---------------------------------------------------------------------------
// The whole path: text in the ring, a window of a given size, arrows and
// sliders, and exactly the lines that must be visible read off the screen.

std::string line_text(int n) {
    std::string s = "row " + std::to_string(n) + " ";
    while (s.size() < 70) s += static_cast<char>('a' + (n + s.size()) % 26);
    return s;
}

TEST_F(Draw, ScrolledViewShowsExactlyTheExpectedLines) {
    // 120 lines: the ring keeps the last 79, lines 41..119, oldest first.
    vexa_test::fill_ring(0);
    for (int n = 0; n < 119; ++n) {
        ring_put_string(line_text(n).c_str());
        ring_put_char(13);
    }
    ring_put_string(line_text(119).c_str());
    ASSERT_EQ(ring_span(screen_ring.oldest, screen_ring.end, 80, 0), 79);
    const int first_kept = 41;

    view_state.line_offset = 0;
    view_state.first_col = 0;
    view_recompute();
    draw_all_lines(view_state.work);

    auto expect_view = [&](int offset, int first_col, const char* step) {
        ASSERT_EQ(view_state.line_offset, offset) << step;
        ASSERT_EQ(view_state.first_col, first_col) << step;
        for (int k = 0; k < 10; ++k) {
            std::string want = line_text(first_kept + offset + k);
            want = first_col < static_cast<int>(want.size()) ? want.substr(first_col, 20) : "";
            while (!want.empty() && want.back() == ' ') want.pop_back();
            EXPECT_EQ(screen_row(k), want) << step << ", row " << k;
        }
    };
    expect_view(0, 0, "start");
    scroll_arrowed(WA_DNPAGE);
    expect_view(10, 0, "page down");
    scroll_arrowed(WA_DNLINE);
    expect_view(11, 0, "line down");
    scroll_vslid(500);  // 500 / 14 - 1
    expect_view(34, 0, "slider to 500");
    scroll_arrowed(WA_UPLINE);
    expect_view(33, 0, "line up");
    // 1000 / 14 is 71, and 71 - 1 is 70. With 79 lines and ten whole rows the last offset is 69,
    // which puts the current line in the bottom row.
    scroll_vslid(1000);  // 70, kept to 79 - 10
    expect_view(69, 0, "slider to the end");
    scroll_hslid(500);  // 500 / 12 - 1
    expect_view(69, 40, "slider right");
    scroll_arrowed(WA_RTPAGE);
    expect_view(69, 60, "page right");
    scroll_arrowed(WA_LFLINE);
    expect_view(69, 59, "column left");
    scroll_arrowed(WA_UPPAGE);
    expect_view(59, 59, "page up");
    // The same formula gives 0 / 12 - 1 = -1, which has to come out as column 0.
    scroll_hslid(0);
    expect_view(59, 0, "slider left");
}

}  // namespace
