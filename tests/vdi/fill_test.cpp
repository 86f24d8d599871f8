/*
 * Checks filled rectangles pixel by pixel. A test scrambles or clears the screen, takes a
 * Snapshot, sets fill attributes and calls vr_recfl; screen_is then compares the screen with a
 * function that works out the expected pixel from the rectangle, the snapshot and, for patterns, a
 * reference made by pattern_of. Attributes belong to the workstation behind handle, so what one
 * step sets carries on to later steps of the test. The last test looks at the dirty rectangle and
 * the generation counter instead.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/vdi/vdi_fixture.h"

namespace {

using vdi_test::inside;
using vdi_test::Snapshot;
using vdi_test::VdiTest;

class FillTest : public VdiTest {
protected:
    void SetUp() override {
        VdiTest::SetUp();
        vsf_interior(handle, FIS_SOLID);
        vsf_color(handle, 1);
    }

    void clear(uint8_t v) {
        std::fill(fb().data(), fb().data() + fb().stride() * fb().height(), v);
    }

    // The pattern of an interior and style as a replace-mode fill of the
    // whole screen draws it on white.
    Snapshot pattern_of(int16_t interior, int16_t style) {
        // Colour and clip are left alone, so the result is the pattern itself only while the fill
        // colour is 1 and no clip is set. On return the pattern is still on the screen and mode,
        // interior and style stay set; callers rely on this to count pixels or to fill again.
        clear(0);
        vswr_mode(handle, MD_REPLACE);
        vsf_interior(handle, interior);
        vsf_style(handle, style);
        const int16_t all[4] = {0, 0, kWidth - 1, kHeight - 1};
        vr_recfl(handle, all);
        return Snapshot(fb());
    }

    int count_black(int x1, int y1, int x2, int y2) {
        // Corners are inclusive, so (0, 0, 15, 15) covers 16 x 16 = 256 pixels.
        int n = 0;
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) n += fb().pixel(x, y);
        return n;
    }
};

TEST_F(FillTest, SolidFillCoversTheCornersInclusivelyInAnyOrder) {
    struct Case {
        int16_t pxy[4];
        int x1, y1, x2, y2;  // what is painted
    } cases[] = {
        {{10, 20, 30, 40}, 10, 20, 30, 40},
        {{30, 40, 10, 20}, 10, 20, 30, 40},
        {{30, 20, 10, 40}, 10, 20, 30, 40},
        {{3, 7, 5, 7}, 3, 7, 5, 7},
        {{8, 8, 15, 9}, 8, 8, 15, 9},
        {{9, 1, 9, 1}, 9, 1, 9, 1},
        {{-40, -5, 17, 3}, 0, 0, 17, 3},
        {{300, 190, 900, 900}, 300, 190, kWidth - 1, kHeight - 1},
        {{-50, -50, -1, 80}, 0, 0, -1, -1},
        {{0, 0, kWidth - 1, kHeight - 1}, 0, 0, kWidth - 1, kHeight - 1},
    };
    // An expected rectangle ending at -1, as for {-50, -50, -1, 80}, holds no screen pixel, so
    // that case demands an unchanged screen.
    for (const Case& c : cases) {
        scramble(5);
        Snapshot before(fb());
        vr_recfl(handle, c.pxy);
        EXPECT_TRUE(screen_is([&](int x, int y) {
            return inside(x, y, c.x1, c.y1, c.x2, c.y2) ? 1 : before.pixel(x, y);
        })) << c.pxy[0]
            << "," << c.pxy[1] << "," << c.pxy[2] << "," << c.pxy[3];
    }
}

TEST_F(FillTest, FillsAreClippedToInclusiveClipCorners) {
    // The corners come bottom right first and must act as 13..77 across and 9..61 down.
    const int16_t clip[4] = {77, 61, 13, 9};
    vs_clip(handle, 1, clip);
    scramble(9);
    Snapshot before(fb());
    const int16_t box[4] = {0, 0, 200, 100};
    vr_recfl(handle, box);
    EXPECT_TRUE(screen_is(
        [&](int x, int y) { return inside(x, y, 13, 9, 77, 61) ? 1 : before.pixel(x, y); }));
    vs_clip(handle, 0, clip);
    // White makes the second fill visible over the black one, and pixels beyond the old clip show
    // that switching it off took effect.
    vsf_color(handle, 0);
    vr_recfl(handle, box);
    EXPECT_TRUE(screen_is(
        [&](int x, int y) { return inside(x, y, 0, 0, 200, 100) ? 0 : before.pixel(x, y); }));
}

TEST_F(FillTest, GreyPatternsRiseInDensityAndTileOnTheScreen) {
    int last = -1;
    for (int16_t style = 1; style <= 8; ++style) {
        Snapshot p = pattern_of(FIS_PATTERN, style);
        // One 16 x 16 block stands for the whole pattern because the loops below require a repeat
        // every 16 pixels both ways.
        const int n = count_black(0, 0, 15, 15);
        EXPECT_GT(n, last) << "style " << style;
        last = n;
        for (int y = 0; y + 16 < kHeight; y += 7)
            for (int x = 0; x + 16 < kWidth; x += 5) {
                ASSERT_EQ(p.pixel(x, y), p.pixel(x + 16, y)) << "style " << style;
                ASSERT_EQ(p.pixel(x, y), p.pixel(x, y + 16)) << "style " << style;
            }
    }
    EXPECT_EQ(last, 256);  // style 8 is solid
    // Style 4 is the even chequer: half the pixels, no two neighbours alike.
    pattern_of(FIS_PATTERN, 4);
    EXPECT_EQ(count_black(0, 0, 15, 15), 128);
    for (int x = 0; x < 15; ++x) EXPECT_NE(fb().pixel(x, 5), fb().pixel(x + 1, 5));
    for (int y = 0; y < 15; ++y) EXPECT_NE(fb().pixel(5, y), fb().pixel(5, y + 1));
    // Every style and hatch is something between empty and full.
    for (int16_t style = 9; style <= 24; ++style) {
        pattern_of(FIS_PATTERN, style);
        const int n = count_black(0, 0, 15, 15);
        EXPECT_GT(n, 0) << "style " << style;
        EXPECT_LT(n, 256) << "style " << style;
    }
    for (int16_t style = 1; style <= 12; ++style) {
        pattern_of(FIS_HATCH, style);
        const int n = count_black(0, 0, 15, 15);
        EXPECT_GT(n, 0) << "hatch " << style;
        EXPECT_LT(n, 256) << "hatch " << style;
    }
}

TEST_F(FillTest, PatternIsTiedToTheScreenSoPiecesJoin) {
    // Pieces starting on even and odd bytes and mid-byte; style 9 repeats
    // only every 16 pixels across.
    const int16_t pieces[][4] = {
        {0, 0, 44, 199}, {45, 0, 99, 10}, {45, 11, 319, 199}, {100, 0, 319, 10}};
    for (int16_t style : {int16_t{2}, int16_t{9}}) {
        // Drawn in one fill as the reference. The four pieces then cover 320 x 200 without
        // overlap; if a pattern began at a piece's own corner, style 9 would be out of step at x =
        // 45, which is no multiple of 16.
        Snapshot whole = pattern_of(FIS_PATTERN, style);
        clear(0);
        for (const auto& p : pieces) vr_recfl(handle, p);
        EXPECT_TRUE(screen_is([&](int x, int y) { return whole.pixel(x, y); })) << style;
    }
}

TEST_F(FillTest, WritingModesCombinePatternAndScreen) {
    struct Case {
        int16_t mode, colour;
        // p is the pattern bit and d the pixel before the fill. MD_ERASE puts the colour where the
        // pattern is clear: p = 0, d = 0 and colour 1 give 1, while p = 1 keeps d.
        int (*op)(int p, int d);
        const char* what;
    } cases[] = {
        {MD_REPLACE, 1, [](int p, int) { return p; }, "replace black"},
        {MD_REPLACE, 0, [](int, int) { return 0; }, "replace white"},
        {MD_TRANS, 1, [](int p, int d) { return p | d; }, "transparent"},
        {MD_TRANS, 0, [](int p, int d) { return p ? 0 : d; }, "transparent white"},
        {MD_XOR, 1, [](int p, int d) { return p ^ d; }, "xor"},
        {MD_ERASE, 1, [](int p, int d) { return p ? d : 1; }, "reverse transparent"},
        {MD_ERASE, 0, [](int p, int d) { return p ? d : 0; }, "reverse transparent white"},
    };
    for (int16_t interior : {FIS_PATTERN, FIS_HATCH, FIS_SOLID}) {
        Snapshot pat = pattern_of(interior, 9);
        for (const Case& c : cases) {
            scramble(21);
            Snapshot before(fb());
            vswr_mode(handle, c.mode);
            vsf_color(handle, c.colour);
            // x runs from pixel 5 of byte 0 to pixel 3 of byte 15, so both edges share a byte with
            // pixels that must survive.
            const int16_t box[4] = {5, 6, 123, 77};
            vr_recfl(handle, box);
            EXPECT_TRUE(screen_is([&](int x, int y) {
                if (!inside(x, y, 5, 6, 123, 77)) return before.pixel(x, y);
                return c.op(pat.pixel(x, y), before.pixel(x, y));
            })) << c.what
                << ", interior " << interior;
        }
        // The last case leaves colour 0, with which pattern_of would draw the next reference all
        // white.
        vsf_color(handle, 1);
    }
}

TEST_F(FillTest, HollowInteriorHasNoSetBits) {
    // Hollow acts as a pattern of zeros: replace clears the box, while transparent and XOR change
    // nothing.
    vsf_interior(handle, FIS_HOLLOW);
    struct Case {
        int16_t mode;
        int (*op)(int d);
    } cases[] = {{MD_REPLACE, [](int) { return 0; }},
                 {MD_TRANS, [](int d) { return d; }},
                 {MD_XOR, [](int d) { return d; }}};
    for (const auto& c : cases) {
        scramble(4);
        Snapshot before(fb());
        vswr_mode(handle, c.mode);
        const int16_t box[4] = {20, 20, 60, 60};
        vr_recfl(handle, box);
        EXPECT_TRUE(screen_is([&](int x, int y) {
            return inside(x, y, 20, 20, 60, 60) ? c.op(before.pixel(x, y)) : before.pixel(x, y);
        })) << "mode "
            << c.mode;
    }
}

TEST_F(FillTest, FillMarksOnlyWhatItCovers) {
    // Empties the pending region so that the next take_dirty reports this fill alone.
    fb().take_dirty();
    const int16_t box[4] = {-10, 190, 40, 250};
    vr_recfl(handle, box);
    host::PixelRect d = fb().take_dirty();
    EXPECT_EQ(d.x1, 0);
    EXPECT_EQ(d.y1, 190);
    EXPECT_EQ(d.x2, 40);
    EXPECT_EQ(d.y2, kHeight - 1);
    // Framebuffer::mark_dirty counts even a call that lies wholly off screen, so an unchanged
    // generation means that the fill ended without marking.
    const uint64_t g = fb().generation();
    const int16_t off[4] = {-10, -10, -1, -1};
    vr_recfl(handle, off);
    EXPECT_EQ(fb().generation(), g);
}

}  // namespace
