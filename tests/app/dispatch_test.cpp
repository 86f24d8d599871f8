// Message dispatch and the window's geometry, on the real headless host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "app/app.h"
#include "common/globals.h"
#include "common/rsc_ids.h"
#include "common/settings.h"
#include "host/display/display.h"
#include "host/trace.h"
#include "tests/support/app_fixture.h"
#include "tests/support/gem_input.h"
#include "tests/support/screen_text.h"
#include "view/draw.h"
#include "view/ring.h"
#include "view/view.h"

namespace {

class Dispatch : public ::testing::Test {
protected:
    static void SetUpTestSuite() { vexa_test::start_app(); }
    void TearDown() override {
        if (window_handle != 0) send(WM_CLOSED, window_handle);
    }
    static int16_t send(int16_t type, int16_t w3 = 0, int16_t w4 = 0, int16_t w5 = 0,
                        int16_t w6 = 0, int16_t w7 = 0) {
        int16_t m[8] = {type, 0, 0, w3, w4, w5, w6, w7};
        std::memcpy(msg_buffer, m, sizeof m);
        return handle_message();
    }
    static Rect current() {
        Rect r;
        wind_get(window_handle, WF_CURRXYWH, &r.x, &r.y, &r.w, &r.h);
        return r;
    }
};

TEST_F(Dispatch, SnapsToTheCharacterGrid) {
    struct {
        int16_t in, out;
    } x16[] = {{96, 96}, {98, 96}, {99, 96}, {100, 112}, {103, 112}, {111, 112}};
    for (auto c : x16) EXPECT_EQ(snap_x16(c.in), c.out) << c.in;
    // Cells are the text's 8 x 16 once a window has been made (before, they
    // are graf_handle's boxes).
    Rect r;
    initial_window_rect(r, 20, 10);
    ASSERT_EQ(view_state.cell_h, 16);
    struct {
        int16_t in, out;
    } heights[] = {{200, 194}, {194, 194}, {15, 2}};
    for (auto c : heights) EXPECT_EQ(snap_height(c.in), c.out) << c.in;
    // The desktop runs from y 19 to 480 with 16-pixel cells.
    EXPECT_EQ(view_state.desk.y, 19);
    EXPECT_EQ(view_state.desk.y + view_state.desk.h, 480);
    EXPECT_EQ(snap_y(100, 194), 100);
    EXPECT_EQ(snap_y(300, 194), 305);
}

// The window's parts add up to whole cells, so the snapped outer height
// (whole cells plus 2) leaves a work area of whole rows plus the 2 pixels.
TEST_F(Dispatch, EverySnappedHeightLeavesAWorkAreaOfWholeRows) {
    Rect r;
    initial_window_rect(r, 20, 10);
    ASSERT_EQ(view_state.cell_h, 16);
    for (int16_t h = 50; h <= 2000; ++h) {
        Rect w;
        wind_calc(WC_WORK, 0x0FFF, 15, 19, 300, snap_height(h), &w.x, &w.y, &w.w, &w.h);
        EXPECT_EQ(w.h % 16, 2) << "outer height " << h << " snapped to " << snap_height(h);
    }
}

// What the new window shows of text longer and taller than it: twenty
// whole columns and ten whole rows, the text starting on a 16-pixel column.
TEST_F(Dispatch, NewWindowShowsTwentyColumnsAndTenRows) {
    ASSERT_EQ(send(AC_OPEN, 0, acc_menu_id), -1);
    wind_update(END_UPDATE);  // the talk loop would release it
    const std::string tail = "abcdefghijklmnopqrstuvwxyz0123";
    ring_clear();
    screen_ring.oldest = screen_ring.current = 0;
    screen_ring.end = 1;
    screen_ring.cursor_col = 0;
    for (int i = 0; i < 12; ++i) {
        ring_put_string((static_cast<char>('A' + i) + tail).c_str());
        ring_put_char(link_options.newline_char);
    }
    view_state.first_line = 0;
    view_state.first_col = 0;
    draw_all_lines(view_state.work);
    int x, baseline;
    ASSERT_TRUE(vexa_test::find_text("Aabc", x, baseline));
    EXPECT_EQ(x % 16, 0);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(vexa_test::read_text(x, baseline + 16 * k, 40),
                  (static_cast<char>('A' + k) + tail).substr(0, 20))
            << "row " << k;
    EXPECT_EQ(vexa_test::read_text(x, baseline + 16 * 10, 40), "") << "no eleventh row";
}

TEST_F(Dispatch, AccessoryOpenCreatesOnceThenTops) {
    ASSERT_EQ(send(AC_OPEN, 0, acc_menu_id), -1);
    ASSERT_NE(window_handle, 0);
    EXPECT_EQ(view_state.cols, 20);
    EXPECT_EQ(view_state.rows, 10);
    EXPECT_EQ(view_state.work.w, 161);
    EXPECT_EQ(view_state.work.h, 162);
    int16_t first = window_handle;
    EXPECT_EQ(send(AC_OPEN, 0, acc_menu_id), 0);  // open already: only topped
    EXPECT_EQ(window_handle, first);
    EXPECT_EQ(send(AC_OPEN, 0, static_cast<int16_t>(acc_menu_id + 1)), 0);  // not ours
    EXPECT_EQ(window_handle, first);
}

TEST_F(Dispatch, AccessoryCloseForgetsWithoutWindowCalls) {
    ASSERT_EQ(send(AC_OPEN, 0, acc_menu_id), -1);
    int16_t handle = window_handle;
    host::trace_clear();
    EXPECT_EQ(send(AC_CLOSE, acc_menu_id), 1);
    EXPECT_EQ(window_handle, 0);
    EXPECT_FALSE(vexa_test::trace_has("wind_"));
    wind_delete(handle);  // as GEM would for the forgotten window
}

TEST_F(Dispatch, MovedKeepsWidthAndSnapsTheRest) {
    ASSERT_EQ(send(AC_OPEN, 0, acc_menu_id), -1);
    Rect before = current();
    EXPECT_EQ(send(WM_MOVED, window_handle, 101, 150, 333, before.h), 0);
    Rect after = current();
    EXPECT_EQ(after.x, 111);  // 101 snaps up to 112, less one
    EXPECT_EQ(after.w, 333);
    EXPECT_EQ(after.h, snap_height(before.h));
    EXPECT_EQ(after.y, snap_y(150, after.h));
    // The work area and the text grid follow.
    EXPECT_EQ(view_state.cols, view_state.work.w / view_state.cell_w);
}

TEST_F(Dispatch, FulledTwiceReturnsToTheRectangleBefore) {
    ASSERT_EQ(send(AC_OPEN, 0, acc_menu_id), -1);
    Rect before = current();
    send(WM_FULLED, window_handle);
    Rect full = current();
    EXPECT_GT(full.w, before.w);
    send(WM_FULLED, window_handle);
    Rect back = current();
    EXPECT_EQ(back.x, before.x);
    EXPECT_EQ(back.y, before.y);
    EXPECT_EQ(back.w, before.w);
    EXPECT_EQ(back.h, before.h);
}

// Answers every message the host has queued (the redraws after a change),
// as the outer loop would.
void answer_messages() {
    int16_t mx, my, mb, ks, key, clicks;
    while (evnt_multi(MU_MESAG | MU_TIMER, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, msg_buffer, 0, 0,
                      &mx, &my, &mb, &ks, &key, &clicks) &
           MU_MESAG)
        handle_message();
}

// Every visible row shows its line whole, and below the last one there is
// no room for a part of another.
void expect_whole_rows(const char* step) {
    const ViewState& v = view_state;
    EXPECT_EQ(v.work.h % v.cell_h, 2) << step;
    int16_t desk_bottom = static_cast<int16_t>(v.desk.y + v.desk.h);
    int16_t shown = std::min<int16_t>(v.work.h, static_cast<int16_t>(desk_bottom - v.work.y));
    EXPECT_EQ(v.rows, (shown - 2) / v.cell_h) << step;
    for (int16_t k = 0; k < v.rows; ++k) {
        int16_t slot = static_cast<int16_t>((v.first_line + k) % RING_SLOTS);
        std::string want(screen_ring.lines[slot]);
        want.erase(want.find_last_not_of(' ') + 1);
        int baseline = v.work.y - 1 + (k + 1) * v.cell_h;
        EXPECT_EQ(vexa_test::read_text(v.work.x, baseline, v.cols), want.substr(0, v.cols))
            << step << ", row " << k;
    }
}

TEST_F(Dispatch, RowsStayWholeThroughMovesSizesAndFulls) {
    ASSERT_EQ(send(AC_OPEN, 0, acc_menu_id), -1);
    ring_clear();
    screen_ring.oldest = 0;
    screen_ring.current = 0;
    screen_ring.end = 1;
    screen_ring.cursor_col = 0;
    for (int i = 0; i < 78; ++i) {
        ring_put_string(("row " + std::to_string(i) + " gjpqy").c_str());
        ring_put_char(13);
    }
    view_recompute();
    answer_messages();
    expect_whole_rows("opened");
    Rect start = current();
    for (int16_t y = 19; y < 400; y += 7) {
        send(WM_MOVED, window_handle, start.x, y, start.w, start.h);
        answer_messages();
        expect_whole_rows(("moved to y " + std::to_string(y)).c_str());
    }
    // Dragged by its title bar down to and over the desk's bottom edge, as
    // a user does.
    for (int16_t by : {100, 200, 460}) {
        send(WM_MOVED, window_handle, start.x, 19, start.w, start.h);
        answer_messages();
        const Rect r = current();
        host::InputEvent e;
        e.kind = host::InputEvent::Kind::Mouse;
        e.x = static_cast<int16_t>(r.x + r.w / 2);
        e.y = static_cast<int16_t>(r.y + 8);
        host::events().push(e);
        e.buttons = 1;
        host::events().push(e);
        e.y = static_cast<int16_t>(e.y + by);
        host::events().push(e);
        e.buttons = 0;
        host::events().push(e);
        answer_messages();
        EXPECT_NE(current().y, r.y) << "dragged down by " << by;
        expect_whole_rows(("dragged down by " + std::to_string(by)).c_str());
        const int16_t desk_bottom = static_cast<int16_t>(view_state.desk.y + view_state.desk.h);
        const int16_t shown = std::min<int16_t>(
            view_state.work.h, static_cast<int16_t>(desk_bottom - view_state.work.y));
        EXPECT_EQ(shown % view_state.cell_h, 2) << "a part of a row shows, dragged by " << by;
    }
    send(WM_MOVED, window_handle, start.x, 19, start.w, start.h);
    for (int16_t h = 100; h <= 470; ++h) {
        send(WM_SIZED, window_handle, current().x, current().y, 400, h);
        answer_messages();
        expect_whole_rows(("sized to height " + std::to_string(h)).c_str());
    }
    send(WM_SIZED, window_handle, 47, 120, 300, 200);
    answer_messages();
    send(WM_FULLED, window_handle);
    answer_messages();
    expect_whole_rows("full");
    send(WM_FULLED, window_handle);
    answer_messages();
    expect_whole_rows("back from full");
}

TEST_F(Dispatch, CloseMenuItemClosesLikeTheCloseBox) {
    ASSERT_EQ(send(AC_OPEN, 0, acc_menu_id), -1);
    host::trace_clear();
    EXPECT_EQ(send(MN_SELECTED, MENU_TITLE_FILE, MENU_CLOSE), 1);
    EXPECT_EQ(window_handle, 0);
    EXPECT_TRUE(vexa_test::trace_has("menu_tnormal"));
    EXPECT_TRUE(vexa_test::trace_has("wind_delete"));
    // With no window open the item has nothing to close.
    EXPECT_EQ(send(MN_SELECTED, MENU_TITLE_FILE, MENU_CLOSE), 0);
}

TEST_F(Dispatch, OtherTitlesOpenTheAboutBox) {
    // Return chooses the About box's default button.
    vexa_test::push_key(0x1C0D);
    host::trace_clear();
    EXPECT_EQ(send(MN_SELECTED, MENU_TITLE_DESK, 8), 0);
    EXPECT_TRUE(vexa_test::trace_has("form_do"));
    vexa_test::push_key(0x1C0D);
    host::trace_clear();
    EXPECT_EQ(send(MN_SELECTED, 9, 99), 0);
    EXPECT_TRUE(vexa_test::trace_has("form_do"));
}

TEST_F(Dispatch, UnknownMessagesDoNothing) {
    host::trace_clear();
    EXPECT_EQ(send(99), 0);
    EXPECT_EQ(send(29), 0);
    EXPECT_TRUE(host::trace_lines().empty());
}

}  // namespace
