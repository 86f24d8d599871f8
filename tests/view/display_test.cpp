// What a display step draws after text was put into the ring, from what
// the ring noted: the rows whose visible columns changed, cleared first
// where text was erased, a raster copy for one new line below the window,
// a jump for more.
#include "view/display.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "common/globals.h"
#include "common/settings.h"
#include "host/trace.h"
#include "tests/view/view_fixture.h"
#include "view/ring.h"
#include "view/view.h"

namespace {

using vexa_test::calls;

std::string repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

struct Drawn {
    std::set<int> rows;  // visible rows whose text was drawn
    std::size_t clears;  // rows cleared first (text was erased there)
    std::size_t copies;  // raster copies (a one-line scroll)
    bool operator==(const Drawn&) const = default;
};

class DisplayTracking : public ::testing::Test {
protected:
    void SetUp() override {
        vexa_test::open_new_window(handle_);
        if (HasFatalFailure()) return;
    }
    void TearDown() override {
        vexa_test::close_text_window(handle_);
        view_state.first_col = 0;
    }

    // The talk loop's fresh start, then `before` shown and drawn, then
    // `bytes` put into the ring and one display step: what it drew.
    static Drawn step(int16_t first_col, const std::string& before, const std::string& bytes) {
        ring_clear();
        screen_ring.oldest = 0;
        screen_ring.current = 0;
        screen_ring.end = 1;
        screen_ring.cursor_col = 0;
        view_state.first_line = 0;
        view_state.line_offset = 0;
        view_state.first_col = first_col;
        display_reset();
        for (unsigned char b : before) ring_put_char(b);
        display_step(1, 0);
        host::trace_clear();
        for (unsigned char b : bytes) ring_put_char(b);
        display_step(1, 0);
        Drawn d;
        const int16_t top = view_state.work.y;
        for (const vexa_test::Call& c : calls("v_gtext"))
            d.rows.insert(static_cast<int>((c.args.at(2) - top) / view_state.cell_h));
        d.clears = calls("vr_recfl").size();
        d.copies = calls("vro_cpyfm").size();
        return d;
    }

    int16_t handle_ = 0;
};

struct TrackCase {
    const char* name;
    int16_t first_col;
    std::string before;
    std::string bytes;
    Drawn drawn;
};

TEST_F(DisplayTracking, DrawsTheRowsWhoseVisibleColumnsChanged) {
    const std::string a79 = repeat('a', 79);
    const TrackCase cases[] = {
        // The view shows columns 30..49: only the run's far end lies in it.
        {"a run that ends inside the view", 30, "", repeat('x', 40), {{0}, 0, 0}},
        {"a run that stays left of the view", 30, "", repeat('x', 20), {{}, 0, 0}},
        {"a run that begins right of the view", 0, repeat('b', 25), "ccc", {{}, 0, 0}},
        {"a run that goes on from text drawn before", 10, "abc", repeat('d', 20), {{0}, 0, 0}},
        {"a backspace inside a run", 0, "", "abcde\bXY", {{0}, 1, 0}},
        {"a run after a backspace that ends it left of the view",
         30,
         repeat('e', 35),
         "\b\b\b\b\b\b\b\b\b\bff",
         {{0}, 1, 0}},
        // 70 columns written, then 15 more: 9 end the line, 6 begin the next.
        {"a run that wraps at column 79", 60, repeat('a', 70), repeat('b', 15), {{0}, 0, 0}},
        {"runs on three lines", 5, "", "abcdefgh\rxy\rlonger line here", {{0, 2}, 0, 0}},
        {"a run cut by dropped bytes",
         25,
         "",
         repeat('g', 20) + "\n{~" + repeat('h', 10),
         {{0}, 0, 0}},
        {"a full line and one more character", 70, "", a79 + "z", {{0}, 0, 0}},
        // The current line one row below the window: a one-line scroll.
        {"one line past the window's foot", 0, repeat('\r', 9), "kk\rl", {{8, 9}, 2, 1}},
        // Further below: a jump that draws the whole window.
        {"lines far past the window's foot",
         0,
         "",
         repeat('i', 5) + repeat('\r', 12) + "jj",
         {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1, 0}},
    };
    for (const TrackCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn run = step(c.first_col, c.before, c.bytes);
        EXPECT_EQ(run.rows, c.drawn.rows);
        EXPECT_EQ(run.clears, c.drawn.clears);
        EXPECT_EQ(run.copies, c.drawn.copies);
    }
}

}  // namespace
