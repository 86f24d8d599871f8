/*
 * Checks what v_pline draws by reading the framebuffer back pixel by pixel. A test draws on the
 * workstation that VdiTest opened, then compares the screen with a set of black pixels, a formula,
 * or a Snapshot of an earlier drawing. Attributes set on a workstation last until they are set
 * again, so loops refill the screen and restore what an earlier pass changed before they draw. The
 * plain cases come first; the writing mode and clipping tests build on them, taking a plainly
 * drawn line as their reference.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <utility>

#include "tests/vdi/vdi_fixture.h"

namespace {

using vdi_test::inside;
using vdi_test::Snapshot;
using vdi_test::VdiTest;

// Holds where the ink is, not how often it was laid: in replace mode a pixel painted twice looks
// like one painted once. Joints are therefore tested separately in XOR mode.
std::set<std::pair<int, int>> black_pixels(const host::Framebuffer& fb) {
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < fb.height(); ++y)
        for (int x = 0; x < fb.width(); ++x)
            if (fb.pixel(x, y)) s.insert({x, y});
    return s;
}

TEST_F(VdiTest, SegmentsRunFromEndToEndOnePixelPerStep) {
    struct Case {
        int x0, y0, x1, y1;
    } cases[] = {{10, 10, 60, 10}, {60, 12, 10, 12},   {5, 5, 5, 80},    {7, 80, 7, 5},
                 {20, 20, 70, 45}, {70, 45, 20, 20},   {30, 10, 41, 90}, {100, 100, 150, 50},
                 {3, 3, 50, 50},   {200, 20, 199, 150}};
    for (const Case& c : cases) {
        // The pixel set is read from the whole screen, so the previous segment has to be wiped
        // first.
        std::fill(fb().data(), fb().data() + fb().stride() * fb().height(), 0);
        const int16_t pxy[4] = {static_cast<int16_t>(c.x0), static_cast<int16_t>(c.y0),
                                static_cast<int16_t>(c.x1), static_cast<int16_t>(c.y1)};
        v_pline(handle, 2, pxy);
        auto px = black_pixels(fb());
        const int dx = std::abs(c.x1 - c.x0), dy = std::abs(c.y1 - c.y0);
        const std::string what = std::to_string(c.x0) + "," + std::to_string(c.y0) + " to " +
                                 std::to_string(c.x1) + "," + std::to_string(c.y1);
        // One pixel for each step along the longer axis, plus the starting one: 20,20 to 70,45 has
        // dx 50 and dy 25, so 51 pixels.
        EXPECT_EQ(px.size(), static_cast<std::size_t>(std::max(dx, dy) + 1)) << what;
        EXPECT_TRUE(px.count({c.x0, c.y0})) << what;
        EXPECT_TRUE(px.count({c.x1, c.y1})) << what;
        std::set<int> majors;
        for (auto [x, y] : px) {
            EXPECT_TRUE(inside(x, y, std::min(c.x0, c.x1), std::min(c.y0, c.y1),
                               std::max(c.x0, c.x1), std::max(c.y0, c.y1)))
                << what;
            // Within a pixel of the ideal line.
            const double t = dx >= dy ? (dx ? double(x - c.x0) / (c.x1 - c.x0) : 0)
                                      : double(y - c.y0) / (c.y1 - c.y0);
            // t is the share of the longer axis covered so far, and ideal is the exact other
            // coordinate there. On 20,20 to 70,45 the pixel at x 21 has t 0.02 and ideal 20.5, so
            // y 20 and y 21 both pass: the way ties are rounded is left open.
            const double ideal = dx >= dy ? c.y0 + t * (c.y1 - c.y0) : c.x0 + t * (c.x1 - c.x0);
            EXPECT_LE(std::abs((dx >= dy ? y : x) - ideal), 1.0) << what;
            majors.insert(dx >= dy ? x : y);
        }
        // No two pixels share a position along the longer axis. With the size and bounds checks
        // above, this also rules out gaps.
        EXPECT_EQ(majors.size(), px.size()) << what << ": one pixel per step";
    }
}

TEST_F(VdiTest, ZeroLengthSegmentIsADotAndOnePointIsNothing) {
    const int16_t dot[4] = {33, 44, 33, 44};
    v_pline(handle, 2, dot);
    EXPECT_EQ(black_pixels(fb()), (std::set<std::pair<int, int>>{{33, 44}}));
    // The dot stays on the screen during these calls. Counts below two and a null array must add
    // nothing, so the total remains 1; a pixel at 60,60 would make it 2.
    const int16_t lone[2] = {60, 60};
    v_pline(handle, 1, lone);
    v_pline(handle, 0, lone);
    v_pline(handle, -4, lone);
    v_pline(handle, 2, nullptr);
    EXPECT_EQ(black_pixels(fb()).size(), 1u);
}

TEST_F(VdiTest, XorPolylineDrawsEachJointOnce) {
    vswr_mode(handle, MD_XOR);
    // The last point stops at 10,11, one short of the start. Ending on 10,10 would touch the first
    // corner a second time, which in XOR mode turns it white again.
    const int16_t square[10] = {10, 10, 30, 10, 30, 30, 10, 30, 10, 11};
    v_pline(handle, 5, square);
    // The outline of a 21 x 21 square, every pixel exactly once; the corners
    // where segments meet are black, not XORed away.
    EXPECT_TRUE(screen_is([](int x, int y) {
        if (!inside(x, y, 10, 10, 30, 30)) return 0;
        return (x == 10 || x == 30 || y == 10 || y == 30) ? 1 : 0;
    }));
}

TEST_F(VdiTest, LineTypesRepeatTheirPatternAlongTheLine) {
    struct Case {
        int16_t type;
        uint16_t pattern;
    } cases[] = {{1, 0xFFFF}, {2, 0xFFF0}, {3, 0xE0E0}, {4, 0xFE38},
                 {5, 0xFF00}, {6, 0xF198}, {7, 0x9C3A}};
    for (const Case& c : cases) {
        // On black, replace mode draws the pattern's gaps white.
        std::fill(fb().data(), fb().data() + fb().stride() * fb().height(), 0xFF);
        vsl_type(handle, c.type);
        // Only type 7 takes its pattern from here. Setting it for every type also shows that types
        // 1 to 6 ignore it.
        vsl_udsty(handle, 0x9C3A);
        const int16_t pxy[6] = {5, 20, 40, 20, 40, 21};  // the pattern runs on round the corner
        v_pline(handle, 3, pxy);
        // Steps 0 to 35 cover x 5 to 40 on row 20, and step 36 is the one pixel below the corner.
        // The corner itself counts as a single step.
        for (int i = 0; i <= 36; ++i) {
            const int x = i <= 35 ? 5 + i : 40;
            const int y = i <= 35 ? 20 : 21;
            // Bit 15 belongs to the first step, and the pattern repeats every 16. Step 36 uses bit
            // 11 (36 % 16 is 4), which is clear in type 3's 0xE0E0; a pattern restarted at the
            // corner would show one of its set top bits instead.
            EXPECT_EQ(fb().pixel(x, y), (c.pattern >> (15 - i % 16)) & 1)
                << "type " << c.type << " step " << i;
        }
        // The neighbours of the first pixel stay black: gaps are painted white on the line only.
        EXPECT_EQ(fb().pixel(4, 20), 1);
        EXPECT_EQ(fb().pixel(5, 19), 1);
    }
}

TEST_F(VdiTest, WideLinesAreThickerAndColourZeroErases) {
    EXPECT_EQ(vsl_width(handle, 3), 3);
    // Width 3 adds one row on each side, so y 50 becomes 49 to 51. The ends are not lengthened: x
    // still runs from 10 to 40.
    const int16_t h[4] = {10, 50, 40, 50};
    const int16_t v[4] = {80, 10, 80, 30};
    v_pline(handle, 2, h);
    v_pline(handle, 2, v);
    EXPECT_TRUE(screen_is([](int x, int y) {
        return inside(x, y, 10, 49, 40, 51) || inside(x, y, 79, 10, 81, 30) ? 1 : 0;
    }));
    // A thin line in colour 0 removes just the middle row and leaves rows 49 and 51 standing.
    vsl_width(handle, 1);
    vsl_color(handle, 0);
    v_pline(handle, 2, h);
    EXPECT_TRUE(screen_is([](int x, int y) {
        return inside(x, y, 10, 49, 40, 49) || inside(x, y, 10, 51, 40, 51) ||
                       inside(x, y, 79, 10, 81, 30)
                   ? 1
                   : 0;
    }));
}

TEST_F(VdiTest, SolidLinesCombineWithTheScreenInEveryWritingMode) {
    // A solid line's pixels are all set bits of its pattern: replace and
    // transparent paint them in the line colour, XOR inverts the screen,
    // reverse transparent paints only clear bits and so leaves it alone.
    struct Mode {
        int16_t mode;
        // Gives the pixel expected on the line, from the line colour and the pixel that was there
        // before.
        int (*pixel)(int colour, int old);
    } modes[] = {
        {MD_REPLACE, [](int c, int) { return c; }},
        {MD_TRANS, [](int c, int) { return c; }},
        {MD_XOR, [](int, int old) { return 1 - old; }},
        {MD_ERASE, [](int, int old) { return old; }},
    };
    // The cursor bar's vertical stroke, and a horizontal and a slanted one.
    const int16_t lines[][4] = {
        {41, 34, 41, 49}, {42, 60, 42, 20}, {10, 70, 90, 70}, {5, 90, 60, 130}};
    for (const auto& pxy : lines) {
        // Where the line lands: drawn black on a clear screen.
        std::fill(fb().data(), fb().data() + fb().stride() * fb().height(), 0);
        // The loop below ends in MD_ERASE, which leaves a clear screen blank. Without this reset
        // the mask for the next line would be empty.
        vswr_mode(handle, MD_REPLACE);
        vsl_color(handle, 1);
        v_pline(handle, 2, pxy);
        const Snapshot on(fb());
        for (const Mode& m : modes) {
            for (int16_t colour : {int16_t{0}, int16_t{1}}) {
                // A random ground puts both black and white under the line, so painting, inverting
                // and leaving alone give different results.
                scramble(static_cast<uint32_t>(m.mode * 7 + colour + pxy[0]));
                vswr_mode(handle, m.mode);
                vsl_color(handle, colour);
                const Snapshot before(fb());
                v_pline(handle, 2, pxy);
                EXPECT_TRUE(screen_is([&](int x, int y) {
                    const int old = before.pixel(x, y);
                    return on.pixel(x, y) ? m.pixel(colour, old) : old;
                })) << "mode "
                    << m.mode << " colour " << colour << " from " << pxy[0] << "," << pxy[1];
            }
        }
    }
}

TEST_F(VdiTest, LinesAreClippedToTheClipAndTheScreen) {
    struct Case {
        const char* what;
        int16_t pxy[4];
        bool clip_on;
        int16_t clip[4];
    } cases[] = {
        {"through a clip given reversed", {0, 40, 300, 40}, true, {120, 60, 100, 20}},
        {"vertical through the clip", {110, -500, 110, 500}, true, {100, 20, 120, 60}},
        {"from far off the screen", {-3000, -3000, 3000, 3000}, false, {0, 0, 0, 0}},
        {"along the screen's last column",
         {kWidth - 1, -20, kWidth - 1, kHeight + 20},
         false,
         {0, 0, 0, 0}},
        {"cursor bar cut by the work area", {41, 34, 41, 49}, true, {0, 0, 40, 200}},
    };
    for (const Case& c : cases) {
        std::fill(fb().data(), fb().data() + fb().stride() * fb().height(), 0);
        // The reference: the same line on an unclipped workstation, then cut.
        v_pline(handle, 2, c.pxy);
        Snapshot unclipped(fb());
        std::fill(fb().data(), fb().data() + fb().stride() * fb().height(), 0);
        // Each case clips a workstation of its own, because handle must stay unclipped to draw the
        // next reference.
        const int16_t other = open_virtual();
        if (c.clip_on) vs_clip(other, 1, c.clip);
        v_pline(other, 2, c.pxy);
        v_clsvwk(other);
        // The clip's corners may come in either order, so they are sorted here: 120,60,100,20
        // means x 100 to 120 and y 20 to 60, ends included.
        const int x1 = c.clip_on ? std::min(c.clip[0], c.clip[2]) : 0;
        const int x2 = c.clip_on ? std::max(c.clip[0], c.clip[2]) : kWidth - 1;
        const int y1 = c.clip_on ? std::min(c.clip[1], c.clip[3]) : 0;
        const int y2 = c.clip_on ? std::max(c.clip[1], c.clip[3]) : kHeight - 1;
        int shown = 0;
        EXPECT_TRUE(screen_is([&](int x, int y) {
            int want = inside(x, y, x1, y1, x2, y2) ? unclipped.pixel(x, y) : 0;
            // screen_is asks once for each pixel, so shown ends up as the number of black pixels
            // the case should leave.
            shown += want;
            return want;
        })) << c.what;
        // A case that expects a blank screen would pass even if nothing were drawn, so the others
        // must show some ink. The cursor bar at x 41 lies one column right of its clip, which ends
        // at x 40, and has to vanish.
        if (std::string(c.what) != "cursor bar cut by the work area") {
            EXPECT_GT(shown, 0) << c.what;
        } else {
            EXPECT_EQ(shown, 0);
        }
    }
    // The clip's corners themselves are drawn on.
    const int16_t clip[4] = {50, 50, 60, 60};
    // Clipping handle itself is possible only now that the loop has drawn its last reference with
    // it.
    vs_clip(handle, 1, clip);
    std::fill(fb().data(), fb().data() + fb().stride() * fb().height(), 0);
    const int16_t diag[4] = {0, 0, 100, 100};
    v_pline(handle, 2, diag);
    EXPECT_EQ(fb().pixel(50, 50), 1);
    EXPECT_EQ(fb().pixel(60, 60), 1);
    EXPECT_EQ(fb().pixel(49, 49), 0);
    EXPECT_EQ(fb().pixel(61, 61), 0);
}

}  // namespace
