// View geometry and scrolling: rectangles, the cut of the ring the window
// shows, the slider values, and the three scroll messages.
#include "view/view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/app.h"
#include "common/globals.h"
#include "gem/aes.h"
#include "host/trace.h"
#include "tests/view/view_fixture.h"
#include "view/ring.h"

namespace {

using vexa_test::Call;
using vexa_test::calls;

// n lines in use, the oldest in slot o; the text does not matter here.
void set_lines(int16_t n, int16_t o) {
    // end is the slot after the last line in use and current is the slot before end, both modulo
    // 80. With n = 79 and o = 1, end is 80 % 80 = 0 and current is 79; adding 79 rather than
    // subtracting 1 keeps the sum from going negative. n must stay at 79 or below, because 80
    // would make end equal to oldest.
    screen_ring.oldest = o;
    screen_ring.end = static_cast<int16_t>((o + n) % 80);
    screen_ring.current = static_cast<int16_t>((screen_ring.end + 79) % 80);
}

bool same(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

std::string show(const Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," +
           std::to_string(r.h);
}

// ---------------------------------------------------------------------------
// Rectangles

struct IntersectCase {
    const char* name;
    // rect_intersect overwrites its second argument, so b is what goes in and want is what it
    // holds afterwards.
    Rect b;
    Rect want;
    int16_t result;
};

// The result is 1 only when width and height both come out positive, but the second rectangle is
// written either way. In "apart" the right edge is min(110, 210) = 110 and the left edge 200,
// which gives the width -90; the height is 60 - 200 = -140. Touching edges do not overlap, since x
// + w is the first pixel outside.
TEST(Rect, IntersectTable) {
    const Rect a = {10, 10, 100, 50};
    const IntersectCase cases[] = {
        {"overlap", {50, 30, 100, 100}, {50, 30, 60, 30}, 1},
        {"inside", {20, 20, 5, 5}, {20, 20, 5, 5}, 1},
        {"around", {0, 0, 1000, 1000}, {10, 10, 100, 50}, 1},
        {"one_pixel", {109, 59, 5, 5}, {109, 59, 1, 1}, 1},
        {"touch_right_edge", {110, 10, 20, 20}, {110, 10, 0, 20}, 0},
        {"touch_bottom_edge", {10, 60, 20, 20}, {10, 60, 20, 0}, 0},
        {"touch_left_edge", {0, 20, 10, 5}, {10, 20, 0, 5}, 0},
        {"apart", {200, 200, 10, 10}, {200, 200, -90, -140}, 0},
        {"empty_b", {20, 20, 0, 0}, {20, 20, 0, 0}, 0},
    };
    for (const IntersectCase& c : cases) {
        Rect b = c.b;
        EXPECT_EQ(rect_intersect(a, b), c.result) << c.name;
        EXPECT_TRUE(same(b, c.want)) << c.name << ": " << show(b);
    }
}

// The points are inclusive corners, so the far one is x + w - 1, y + h - 1: {10, 20, 30, 40} ends
// at 39, 59. An empty rectangle at the origin ends at -1, -1, before its own start.
TEST(Rect, PointsAndEquality) {
    struct {
        Rect r;
        int16_t p[4];
    } const points[] = {{{10, 20, 30, 40}, {10, 20, 39, 59}},
                        {{5, 5, 1, 1}, {5, 5, 5, 5}},
                        {{0, 0, 0, 0}, {0, 0, -1, -1}},
                        {{-8, -4, 16, 8}, {-8, -4, 7, 3}}};
    for (const auto& c : points) {
        int16_t p[4] = {};
        rect_to_points(c.r, p);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], c.p[i]) << show(c.r) << " word " << i;
    }
    const Rect base = {1, 2, 3, 4};
    EXPECT_EQ(rect_equal(base, Rect{1, 2, 3, 4}), 1);
    // Each entry differs from base in one field, so a comparison that skipped a field would fail
    // on that entry.
    const Rect differ[] = {{0, 2, 3, 4}, {1, 0, 3, 4}, {1, 2, 0, 4}, {1, 2, 3, 0}};
    for (const Rect& d : differ) EXPECT_EQ(rect_equal(base, d), 0) << show(d);
}

// ---------------------------------------------------------------------------
// The one-line scroll's rectangles

struct RectsCase {
    const char* name;
    Rect work;
    Rect from;
    Rect to;
    Rect clear;
};

// Text moves up one cell, from scroll_from to scroll_to, and scroll_clear is the band left at the
// bottom. The desktop's bottom edge cuts all three: a work area at y 348 with height 162 ends at
// 510, so 480 - 348 = 132 pixels show, 132 - 16 = 116 of them move, and the band starts at 480 -
// 16 = 464. Where that edge leaves one cell or less, all heights are 0. A window lower than a cell
// still gets a full band, starting at 50 - 16 = 34, above its own top.
TEST(ViewRects, Table) {
    view_state.desk = {0, 19, 640, 461};  // bottom edge 480
    view_state.cell_h = 16;
    const RectsCase cases[] = {
        {"inside_desk",
         {320, 64, 161, 162},
         {320, 80, 161, 146},
         {320, 64, 161, 146},
         {320, 210, 161, 16}},
        {"30_px_below_bottom",
         {320, 348, 161, 162},
         {320, 364, 161, 116},
         {320, 348, 161, 116},
         {320, 464, 161, 16}},
        {"ends_at_bottom",
         {0, 318, 161, 162},
         {0, 334, 161, 146},
         {0, 318, 161, 146},
         {0, 464, 161, 16}},
        {"one_cell_above_bottom",
         {0, 464, 161, 162},
         {0, 480, 161, 0},
         {0, 464, 161, 0},
         {0, 464, 161, 0}},
        {"below_the_screen",
         {0, 470, 161, 162},
         {0, 486, 161, 0},
         {0, 470, 161, 0},
         {0, 464, 161, 0}},
        {"lower_than_a_cell", {8, 40, 100, 10}, {8, 56, 100, 0}, {8, 40, 100, 0}, {8, 34, 100, 16}},
    };
    for (const RectsCase& c : cases) {
        view_state.work = c.work;
        view_compute_rects();
        EXPECT_TRUE(same(view_state.scroll_from, c.from))
            << c.name << " from " << show(view_state.scroll_from);
        EXPECT_TRUE(same(view_state.scroll_to, c.to))
            << c.name << " to " << show(view_state.scroll_to);
        EXPECT_TRUE(same(view_state.scroll_clear, c.clear))
            << c.name << " clear " << show(view_state.scroll_clear);
    }
}

// ---------------------------------------------------------------------------
// Keeping the cut inside the text; slider values

struct RecomputeCase {
    const char* name;
    int16_t lines, oldest, rows, cols, offset, first_col;
    int16_t want_offset, want_first_line, v_scale, v_size, v_pos, h_size, h_pos;
};

class Recompute : public ::testing::TestWithParam<RecomputeCase> {};

// The offset is limited to lines - rows, or 0 when all lines fit, and first_line is (oldest +
// offset) % 80. In the table v_scale is 1000 / (80 - rows) in whole numbers, v_size is rows *
// v_scale and v_pos is offset * v_scale. For 24 rows and 79 lines that gives 1000 / 56 = 17, a
// size of 408, and an offset of 56 cut to 55, which puts v_pos at 935. Horizontally the scale is
// fixed at 12, so 40 columns give 480.
TEST_P(Recompute, ClampsAndScales) {
    const RecomputeCase& c = GetParam();
    set_lines(c.lines, c.oldest);
    ViewState& v = view_state;
    v.rows = c.rows;
    v.cols = c.cols;
    v.line_offset = c.offset;
    v.first_col = c.first_col;
    v.first_line = 33;  // stale: recompute derives it afresh
    view_recompute();
    EXPECT_EQ(v.line_offset, c.want_offset);
    EXPECT_EQ(v.first_line, c.want_first_line);
    EXPECT_EQ(v.v_scale, c.v_scale);
    EXPECT_EQ(v.v_size, c.v_size);
    EXPECT_EQ(v.v_pos, c.v_pos);
    EXPECT_EQ(v.h_size, c.h_size);
    EXPECT_EQ(v.h_pos, c.h_pos);
    EXPECT_EQ(v.h_scale, 12);
    EXPECT_EQ(v.first_col, c.first_col);  // never limited here
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Recompute, ::testing::Values(
    //              name                 n   o  rows cols  off fc   off  first vsc  vsz   vpos  hsz  hpos
    RecomputeCase{"five_lines_fit",      5,  0, 24,  20,   24, 0,   0,   0,    17,  408,  0,    240, 0},
    RecomputeCase{"full_offset_50",      79, 1, 24,  40,   50, 39,  50,  51,   17,  408,  850,  480, 468},
    RecomputeCase{"full_offset_56",      79, 1, 24,  40,   56, 0,   55,  56,   17,  408,  935,  480, 0},
    RecomputeCase{"full_offset_55",      79, 1, 24,  40,   55, 0,   55,  56,   17,  408,  935,  480, 0},
    RecomputeCase{"full_offset_far",     79, 1, 24,  40,   300, 0,  55,  56,   17,  408,  935,  480, 0},
    RecomputeCase{"first_line_wraps",    79, 30, 10, 20,   60, 79,  60,  10,   14,  140,  840,  240, 948},
    RecomputeCase{"fits_from_oldest",    10, 75, 10, 20,   3,  0,   0,   75,   14,  140,  0,    240, 0},
    RecomputeCase{"one_line_more",       11, 70, 10, 20,   5,  0,   1,   71,   14,  140,  14,   240, 0},
    RecomputeCase{"negative_offset",     30, 0, 10,  20,   -3, 0,   0,   0,    14,  140,  0,    240, 0},
    RecomputeCase{"rows_41",             79, 0, 41,  20,   0,  0,   0,   0,    25,  1025, 0,    240, 0},
    RecomputeCase{"rows_50",             79, 0, 50,  20,   29, 0,   29,  29,   33,  1650, 957,  240, 0},
    RecomputeCase{"rows_77",             79, 0, 77,  20,   9,  0,   2,   2,    333, 25641, 666, 240, 0},
    RecomputeCase{"cols_84",             79, 0, 24,  84,   0,  0,   0,   0,    17,  408,  0,    1008, 0}));
// clang-format on

// The slider arithmetic counts at most 77 rows, so that a window that tall
// or taller neither divides by zero nor leaves 16 bits; the cut itself still
// uses every row.
TEST(Recompute, TallWindowsKeepSliderArithmeticSound) {
    // 77 is the last row count used for the scale: 1000 / 3 = 333 and 77 * 333 = 25641. At 80 rows
    // the divisor would be 0, and the largest value here would overflow the size.
    const int16_t tall[] = {78, 79, 80, 81, 200, INT16_MAX};
    for (int16_t rows : tall) {
        set_lines(79, 5);
        view_state.rows = rows;
        view_state.line_offset = 40;
        view_recompute();
        EXPECT_EQ(view_state.v_scale, 333) << rows;
        EXPECT_EQ(view_state.v_size, 25641) << rows;
        // With 78 rows one of the 79 lines is still out of sight, so the offset 40 is cut to 1.
        // From 79 rows on every line fits, the offset becomes 0 and the cut starts at the oldest
        // slot, 5.
        EXPECT_EQ(view_state.first_line, rows < 79 ? ring_back(screen_ring.end, 80, rows) : 5)
            << rows;
        EXPECT_EQ(view_state.v_pos, view_state.line_offset * 333) << rows;
    }
    // Zero or negative rows count as 0 in the sliders, giving 1000 / 80 = 12 and size 0. The
    // offset 40 stays, being under the limit of 79 lines.
    const int16_t none[] = {0, -1, INT16_MIN};
    for (int16_t rows : none) {
        set_lines(79, 5);
        view_state.rows = rows;
        view_state.line_offset = 40;
        view_recompute();
        EXPECT_EQ(view_state.v_scale, 12) << rows;
        EXPECT_EQ(view_state.v_size, 0) << rows;
        EXPECT_EQ(view_state.line_offset, 40) << rows;
    }
}

TEST(Recompute, WideWindowSaturatesInsteadOfWrapping) {
    set_lines(79, 0);
    view_state.rows = 10;
    // 4000 * 12 = 48000 does not fit in int16_t, so the size has to stop at 32767.
    view_state.cols = 4000;
    view_recompute();
    EXPECT_EQ(view_state.h_size, INT16_MAX);
    // view_state is global, so the extreme width is taken back for whatever runs next.
    view_state.cols = 20;
}

// Every offset, every start slot: the offset ends as min(offset, max(n - rows, 0)).
TEST(Recompute, ClosedFormOverEveryOffset) {
    // The line counts sit on both sides of the 10 rows, where the limit changes from 0 to 1, and
    // include the ends of the range, 1 and 79.
    for (int16_t n : {int16_t{1}, int16_t{9}, int16_t{10}, int16_t{11}, int16_t{50}, int16_t{79}}) {
        for (int16_t o = 0; o < 80; o += 13) {
            // The largest limit is 79 - 10 = 69, so offsets up to 89 cover both free and clamped
            // values for each count.
            for (int16_t off = 0; off < 90; ++off) {
                set_lines(n, o);
                view_state.rows = 10;
                view_state.line_offset = off;
                view_recompute();
                int16_t want = static_cast<int16_t>(std::min<int>(off, std::max(n - 10, 0)));
                ASSERT_EQ(view_state.line_offset, want) << n << " " << o << " " << off;
                ASSERT_EQ(view_state.first_line, (o + want) % 80) << n << " " << o << " " << off;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The scroll messages, on a real window

class Scroll : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs. The largest offset in
    // this setting is 79 - 24 = 55 and the last first_col is 79; the tables below rely on both.
    void SetUp() override {
        vexa_test::open_view_workstation();
        // 40 columns, 24 rows, 79 lines in use with the oldest in slot 1.
        handle_ = vexa_test::open_text_window(160, 60, 40 * 8 + 1, 24 * 16 + 2);
        ASSERT_GT(handle_, 0);
        ASSERT_EQ(view_state.cols, 40);
        ASSERT_EQ(view_state.rows, 24);
        vexa_test::fill_ring(79);
        // 80 lines were written into a ring that keeps 79, so slot 0 has been given up and the
        // text wraps. This makes slot numbers differ from offsets in the tests.
        ASSERT_EQ(screen_ring.oldest, 1);
        view_state.line_offset = 0;
        view_state.first_col = 0;
        view_recompute();
        // Cleared last, so that the calls made while opening the window are not counted by the
        // tests.
        host::trace_clear();
    }
    void TearDown() override { vexa_test::close_text_window(handle_); }

    // The slider values sent, in order, as (field, value).
    static std::vector<std::pair<long, long>> sliders() {
        std::vector<std::pair<long, long>> out;
        for (const Call& c : calls("wind_set")) {
            // args[0] is the window handle, so the field and its value are the next two.
            if (c.args.size() >= 3) out.emplace_back(c.args[1], c.args[2]);
        }
        return out;
    }

    // A full redraw of the work area without the rectangle list or the lock.
    void expect_full_redraw() {
        // One fill means the work area was cleared in one piece. What the AES draws for the
        // sliders does not add to the count, because it goes to another workstation.
        EXPECT_EQ(vexa_test::program_count("vr_recfl"), 1u);
        EXPECT_GE(vexa_test::program_count("v_gtext"), 1u);
        EXPECT_EQ(vexa_test::program_count("wind_update"), 0u);
        for (const Call& c : calls("wind_get")) {
            // A call without a second argument counts as field 0, which keeps the index in range.
            EXPECT_NE(c.args.size() > 1 ? c.args[1] : 0, WF_FIRSTXYWH);
        }
    }

    int16_t handle_ = 0;
};

struct ArrowCase {
    const char* name;
    int16_t lines;  // line ends fed: lines + 1 in use, up to 79
    int16_t action;
    int16_t offset, first_col;
    int16_t want_offset, want_first_col;
};

// Scroll already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class Arrows : public Scroll, public ::testing::WithParamInterface<ArrowCase> {};

// A page is 24 lines or 40 columns and a line step is 1, each followed by clamping: page down from
// 31 gives 55, and from 32 gives 56, cut to 55; page right from 40 gives 80, cut to 79. An action
// at its limit, or one that is no arrow at all, changes nothing but still sends all four slider
// values and redraws.
TEST_P(Arrows, ChangeRecomputeSendRedraw) {
    const ArrowCase& c = GetParam();
    // The ring is filled anew for each case. Feeding 100 line ends writes 101 lines, so the oldest
    // ends in slot 22 and offset 55 shows slot 77 first.
    vexa_test::fill_ring(c.lines);
    view_state.line_offset = c.offset;
    view_state.first_col = c.first_col;
    host::trace_clear();
    scroll_arrowed(c.action);
    EXPECT_EQ(view_state.line_offset, c.want_offset);
    EXPECT_EQ(view_state.first_col, c.want_first_col);
    EXPECT_EQ(view_state.first_line, (screen_ring.oldest + c.want_offset) % 80);
    // The sizes depend only on the window, 24 * 17 = 408 and 40 * 12 = 480. The comparison is by
    // position, so the sending order is part of what is checked.
    const std::vector<std::pair<long, long>> want = {{WF_VSLIDE, c.want_offset * 17},
                                                     {WF_VSLSIZE, 408},
                                                     {WF_HSLIDE, c.want_first_col * 12},
                                                     {WF_HSLSIZE, 480}};
    EXPECT_EQ(sliders(), want);
    expect_full_redraw();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Actions, Arrows, ::testing::Values(
    ArrowCase{"dnpage_five_lines_stays_at_top", 4, WA_DNPAGE, 0, 0,  0, 0},
    ArrowCase{"dnpage",            100, WA_DNPAGE, 0, 0,    24, 0},
    ArrowCase{"dnpage_mid",        100, WA_DNPAGE, 20, 0,   44, 0},
    ArrowCase{"dnpage_below_32",   100, WA_DNPAGE, 31, 0,   55, 0},
    ArrowCase{"dnpage_at_32",      100, WA_DNPAGE, 32, 0,   55, 0},
    ArrowCase{"uppage",            100, WA_UPPAGE, 30, 0,   6, 0},
    ArrowCase{"uppage_to_top",     100, WA_UPPAGE, 23, 0,   0, 0},
    ArrowCase{"upline",            100, WA_UPLINE, 30, 0,   29, 0},
    ArrowCase{"upline_at_0",       100, WA_UPLINE, 0, 0,    0, 0},
    ArrowCase{"dnline",            100, WA_DNLINE, 10, 0,   11, 0},
    ArrowCase{"dnline_at_bottom",  100, WA_DNLINE, 55, 0,   55, 0},
    ArrowCase{"rtpage",            100, WA_RTPAGE, 0, 10,   0, 50},
    ArrowCase{"rtpage_from_39",    100, WA_RTPAGE, 0, 39,   0, 79},
    ArrowCase{"rtpage_from_40",    100, WA_RTPAGE, 0, 40,   0, 79},
    ArrowCase{"lfpage",            100, WA_LFPAGE, 0, 50,   0, 10},
    ArrowCase{"lfpage_to_0",       100, WA_LFPAGE, 0, 39,   0, 0},
    ArrowCase{"lfline",            100, WA_LFLINE, 0, 5,    0, 4},
    ArrowCase{"lfline_at_0",       100, WA_LFLINE, 0, 0,    0, 0},
    ArrowCase{"rtline",            100, WA_RTLINE, 0, 78,   0, 79},
    ArrowCase{"rtline_at_79",      100, WA_RTLINE, 0, 79,   0, 79},
    ArrowCase{"not_an_arrow_8",    100, 8, 30, 7,           30, 7},
    ArrowCase{"not_an_arrow_neg",  100, -1, 30, 7,          30, 7}),
    [](const ::testing::TestParamInfo<ArrowCase>& i) { return std::string(i.param.name); });
// clang-format on

struct SlideCase {
    int16_t position;
    int16_t want;
};

// The column is position / 12 - 1, kept within 0 to 79. 500 gives 41 - 1 = 40 and 959 gives 79 - 1
// = 78, while 1000 gives 82, cut to 79, and 11 gives -1, raised to 0.
TEST_F(Scroll, HorizontalSliderTable) {
    const SlideCase cases[] = {{1000, 79}, {11, 0},   {0, 0},   {12, 0},  {24, 1},
                               {959, 78},  {960, 79}, {-50, 0}, {500, 40}};
    for (const SlideCase& c : cases) {
        host::trace_clear();
        scroll_hslid(c.position);
        EXPECT_EQ(view_state.first_col, c.want) << c.position;
        // Only the horizontal pair is sent, computed from the clamped column and not from the
        // position passed in.
        const std::vector<std::pair<long, long>> want = {{WF_HSLIDE, c.want * 12},
                                                         {WF_HSLSIZE, 480}};
        EXPECT_EQ(sliders(), want) << c.position;
        expect_full_redraw();
    }
}

// Same rule with the vertical scale 17 and the limit 55: 500 gives 29 - 1 = 28, and 1000 gives 58
// - 1 = 57, cut to 55. The cases follow one another in the same window, so each starts from the
// offset the last one left.
TEST_F(Scroll, VerticalSliderTable) {
    const SlideCase cases[] = {{500, 28}, {1000, 55}, {0, 0}, {16, 0}, {34, 1}, {935, 54}};
    for (const SlideCase& c : cases) {
        host::trace_clear();
        scroll_vslid(c.position);
        EXPECT_EQ(view_state.line_offset, c.want) << c.position;
        // The 1 is the oldest slot, as checked in SetUp.
        EXPECT_EQ(view_state.first_line, (1 + c.want) % 80) << c.position;
        const std::vector<std::pair<long, long>> want = {{WF_VSLIDE, c.want * 17},
                                                         {WF_VSLSIZE, 408}};
        EXPECT_EQ(sliders(), want) << c.position;
        expect_full_redraw();
    }
}

// After the talk loop's jump the sliders follow what is shown; the view
// itself stays where the jump put it.
TEST_F(Scroll, ResyncSendsBothSlidersForTheShownCut) {
    view_state.first_col = 0;
    // The offset 3 is stale on purpose. The jump puts first_line 24 slots before end, which is 0,
    // so at slot 56; with the oldest in slot 1 that is offset 55, and the slider position is 55 *
    // 17 = 935.
    view_state.line_offset = 3;
    view_state.first_line = ring_back(screen_ring.end, 80, view_state.rows);
    host::trace_clear();
    view_resync();
    EXPECT_EQ(view_state.line_offset, 55);
    EXPECT_EQ(view_state.first_line, ring_back(screen_ring.end, 80, 24));
    const std::vector<std::pair<long, long>> want = {
        {WF_VSLIDE, 935}, {WF_VSLSIZE, 408}, {WF_HSLIDE, 0}, {WF_HSLSIZE, 480}};
    EXPECT_EQ(sliders(), want);
    // Only the sliders are brought into line; no text is drawn.
    EXPECT_EQ(vexa_test::program_count("v_gtext"), 0u);
}

TEST_F(Scroll, SendSlidersOrderAndWindow) {
    view_state.line_offset = 50;
    view_state.first_col = 3;
    // Recompute has to run before sending, because it turns offset 50 into 850 and column 3 into
    // 36.
    view_recompute();
    host::trace_clear();
    view_send_sliders();
    const std::vector<std::pair<long, long>> want = {
        {WF_VSLIDE, 850}, {WF_VSLSIZE, 408}, {WF_HSLIDE, 36}, {WF_HSLSIZE, 480}};
    EXPECT_EQ(sliders(), want);
    for (const Call& c : calls("wind_set")) {
        EXPECT_EQ(c.args[0], window_handle);
    }
}

TEST_F(Scroll, ClipToARectAndOff) {
    set_clip(1, Rect{10, 20, 30, 40});
    set_clip(0, Rect{10, 20, 30, 40});
    std::vector<Call> clips = calls("vs_clip");
    ASSERT_EQ(clips.size(), 2u);
    // vs_clip takes inclusive corners, hence 10 + 30 - 1 = 39 and 20 + 40 - 1 = 59. When clipping
    // is switched off only the flag is checked.
    EXPECT_EQ(clips[0].args, (std::vector<long>{vdi_handle, 1, 10, 20, 39, 59}));
    EXPECT_EQ(clips[1].args[1], 0);
}

// A work area reaching 30 pixels below the desktop's bottom: the clear band
// starts one cell above that edge, and rows counts the rows above it only.
TEST_F(Scroll, WorkAreaBelowTheDesktop) {
    const Rect& d = view_state.desk;
    int16_t bottom = static_cast<int16_t>(d.y + d.h);
    int16_t h = 10 * 16 + 2;
    int16_t handle =
        vexa_test::open_text_window(96, static_cast<int16_t>(bottom + 30 - h), 20 * 8 + 1, h);
    ASSERT_GT(handle, 0);
    const Rect& w = view_state.work;
    // The numbers below hold only if the window really opened where it was asked to, so this is
    // settled first.
    ASSERT_EQ(w.y + w.h, bottom + 30);
    EXPECT_EQ(view_state.scroll_clear.y, bottom - 16);
    EXPECT_EQ(view_state.scroll_clear.h, 16);
    // Of the 162 pixels 162 - 30 = 132 lie above the edge, and 132 / 16 leaves 8 whole rows.
    EXPECT_EQ(view_state.rows, (bottom - w.y) / 16);
    EXPECT_EQ(view_state.scroll_from.y + view_state.scroll_from.h, bottom);
    vexa_test::close_text_window(handle);
    // Closing the second window set window_handle to 0, so the fixture's own window is made
    // current again.
    window_handle = handle_;
}

}  // namespace
