/*
 * Checks what v_gtext leaves on the screen, pixel by pixel, against the font table. Where the
 * whole screen is compared, a test prepares the ground, takes a Snapshot, draws, and has screen_is
 * ask for each pixel's expected value, usually from text_pixel. The snapshot must be taken after
 * the ground is laid and before the text is drawn. Cells are 8 pixels wide and 16 high, and with
 * the default alignment their top is 13 above the baseline; the expected positions rest on these
 * numbers.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/vdi/vdi_host.h"
#include "tests/vdi/vdi_fixture.h"

namespace {

using vdi_test::glyph_bit;
using vdi_test::inside;
using vdi_test::Snapshot;
using vdi_test::VdiTest;

// What text drawn from cell-top-left (left, top) should leave at (x, y):
// op(glyph bit, old pixel) inside its cells and within clip, else the old pixel.
int text_pixel(const Snapshot& before, const std::string& text, int left, int top, int x, int y,
               const host::PixelRect& clip, int (*op)(int g, int d)) {
    int old = before.pixel(x, y);
    // The clip is inclusive on all four sides. One with x1 greater than x2, or y1 greater than y2,
    // contains no pixel, so the old screen is expected everywhere.
    if (!inside(x, y, clip.x1, clip.y1, clip.x2, clip.y2)) return old;
    if (y < top || y > top + 15 || x < left || x >= left + 8 * static_cast<int>(text.size()))
        return old;
    // With left at 13, x 22 is 9 pixels in: character 1, column 1. The range check above must come
    // first, since it keeps the index within the text.
    int i = (x - left) / 8;
    return op(glyph_bit(static_cast<unsigned char>(text[i]), (x - left) % 8, y - top), old);
}

// Replace mode in black: the glyph bit decides and the old pixel is lost. It fits the tests that
// leave the writing mode and text colour as the workstation opened with them.
int replace_black(int g, int) { return g; }

TEST_F(VdiTest, TextCellTopIsThirteenAboveTheBaselineAndEveryCellIsPaintedWhole) {
    struct Case {
        int x, y;
        std::string text;
    } cases[] = {
        {0, 11, "A"},      {8, 40, "\xE1"},   {13, 57, "gy"}, {77, 100, "\xDB\xB0\x81"},
        {3, 150, "Hello"}, {160, 30, " |_ "},
    };
    const host::PixelRect all{0, 0, kWidth - 1, kHeight - 1};
    // The first case has its baseline at y 11, so its cell starts at row -2 and the top two glyph
    // rows fall off the screen. Starts such as x 13 and 77 make cells straddle bytes. The blanks
    // in the last text must wipe the random ground to white.
    for (const Case& c : cases) {
        scramble(static_cast<uint32_t>(c.x + c.y));
        Snapshot before(fb());
        v_gtext(handle, static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), c.text.c_str());
        EXPECT_TRUE(screen_is([&](int x, int y) {
            return text_pixel(before, c.text, c.x, c.y - 13, x, y, all, replace_black);
        })) << "text '"
            << c.text << "' at " << c.x << "," << c.y;
        EXPECT_EQ(host::vdi_text_top(handle, c.y), c.y - 13);
    }
}

TEST_F(VdiTest, GlyphRowThirteenLiesOnTheBaseline) {
    // The font reports GEM's 14 rows through the baseline; its letters stand
    // on glyph row 11, two pixels above the baseline.
    v_gtext(handle, 16, 50, "A");
    // Rows are scanned downwards, so the last hit is the lowest. With the baseline at 50 the cell
    // starts at 37, and glyph row 11 lands on 48.
    int lowest = -1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 16; x < 24; ++x)
            if (fb().pixel(x, y)) lowest = y;
    EXPECT_EQ(lowest, 48);  // the foot of 'A', on glyph row 11
    // An ascent of 14 counts rows 0 to 13, with row 13 on the baseline.
    EXPECT_EQ(host::system_font().ascent, 14);
}

TEST_F(VdiTest, CodeE1DrawsItsOwnGlyph) {
    v_gtext(handle, 24, 30, "\xE1");
    const host::SystemFont& f = host::system_font();
    for (int r = 0; r < 16; ++r) {
        // x 24 is a multiple of 8, so each glyph row fills exactly byte 3 of its screen line and
        // can be compared without shifting.
        uint8_t row = fb().line(17 + r)[3];  // the cell top is 13 above the baseline
        EXPECT_EQ(row, f.glyphs[0xE1][r]) << "row " << r;
    }
    // Not blank, and not the plain letter B (the sharp s has an open stem).
    bool differs_from_b = false, ink = false;
    for (int r = 0; r < 16; ++r) {
        differs_from_b |= f.glyphs[0xE1][r] != f.glyphs['B'][r];
        ink |= f.glyphs[0xE1][r] != 0;
    }
    EXPECT_TRUE(differs_from_b);
    EXPECT_TRUE(ink);
}

TEST_F(VdiTest, WritingModesCombineGlyphAndScreen) {
    struct Case {
        int16_t mode, colour;
        // Expected pixel from the glyph bit g and the old screen pixel d, with the case's colour
        // already worked in.
        int (*op)(int g, int d);
        const char* what;
    } cases[] = {
        {MD_REPLACE, 1, [](int g, int) { return g; }, "replace black"},
        {MD_REPLACE, 0, [](int, int) { return 0; }, "replace white"},
        {MD_TRANS, 1, [](int g, int d) { return g | d; }, "transparent black"},
        {MD_TRANS, 0, [](int g, int d) { return d & (1 - g); }, "transparent white"},
        {MD_XOR, 1, [](int g, int d) { return g ^ d; }, "xor"},
        {MD_XOR, 0, [](int g, int d) { return g ^ d; }, "xor, colour ignored"},
        {MD_ERASE, 1, [](int g, int d) { return g ? d : 1; }, "reverse transparent black"},
        {MD_ERASE, 0, [](int g, int d) { return g ? d : 0; }, "reverse transparent white"},
    };
    const host::PixelRect all{0, 0, kWidth - 1, kHeight - 1};
    for (int aligned = 0; aligned < 2; ++aligned) {
        // At x 40 each glyph row fills one byte. At 43 it is split, five pixels in one byte and
        // three in the next, so both layouts run through every mode.
        const int x = aligned ? 40 : 43;
        for (const Case& c : cases) {
            // The same seed each time, so all modes and both positions start from one ground.
            scramble(7);
            Snapshot before(fb());
            vswr_mode(handle, c.mode);
            vst_color(handle, c.colour);
            v_gtext(handle, static_cast<int16_t>(x), 60, "W\xE1q");
            EXPECT_TRUE(screen_is([&](int px, int py) {
                return text_pixel(before, "W\xE1q", x, 47, px, py, all, c.op);
            })) << c.what
                << " at x " << x;
        }
    }
}

TEST_F(VdiTest, AlignmentMovesTheCells) {
    struct Case {
        int16_t h, v;
        // The text is 32 pixels wide: centred it starts at 100 - 16 = 84, right-aligned at 100 -
        // 32 = 68. Vertically, 0 puts the top at 80 - 13 = 67, 5 at 80 itself and 3 at 80 - 15 =
        // 65. The values 9,9 are expected to act like 0,0.
        int left, top;  // for "abcd" (32 pixels) at (100, 80)
    } cases[] = {
        {0, 0, 100, 67}, {0, 5, 100, 80}, {1, 0, 84, 67},  {2, 0, 68, 67},
        {2, 5, 68, 80},  {0, 3, 100, 65}, {9, 9, 100, 67},
    };
    const host::PixelRect all{0, 0, kWidth - 1, kHeight - 1};
    for (const Case& c : cases) {
        fb();
        std::fill(fb().data(), fb().data() + fb().stride() * fb().height(), 0);
        Snapshot before(fb());
        vst_alignment(handle, c.h, c.v, nullptr, nullptr);
        v_gtext(handle, 100, 80, "abcd");
        EXPECT_TRUE(screen_is([&](int x, int y) {
            return text_pixel(before, "abcd", c.left, c.top, x, y, all, replace_black);
        })) << "alignment "
            << c.h << "," << c.v;
        // vdi_text_top has to follow the vertical alignment too, not just the default one.
        EXPECT_EQ(host::vdi_text_top(handle, 80), c.top);
    }
}

TEST_F(VdiTest, TextIsClippedToTheClipAndTheScreen) {
    struct Case {
        const char* what;
        int x, y;
        bool clip_on;
        int16_t clip[4];
    } cases[] = {
        {"clip cuts cells mid-way, corners given reversed", 20, 40, true, {45, 47, 22, 33}},
        {"clip corner pixels are inside", 30, 70, true, {30, 59, 30, 59}},
        {"clip starts on a byte inside a cell", 13, 50, true, {16, 30, 79, 60}},
        // A window's work area one pixel wider than its cells cuts the last.
        {"cells on bytes, the clip cuts the first and the last", 16, 50, true, {21, 30, 56, 70}},
        {"cells on bytes, the clip cuts one cell on both sides", 24, 50, true, {26, 30, 29, 70}},
        {"left of the screen", -13, 30, false, {0, 0, 0, 0}},
        {"far left, only the tail shows", -4000, 30, false, {0, 0, 0, 0}},
        {"above the screen", 10, 3, false, {0, 0, 0, 0}},
        {"right edge", kWidth - 20, 60, false, {0, 0, 0, 0}},
        {"bottom edge", 50, kHeight + 2, false, {0, 0, 0, 0}},
        {"clip larger than the screen", kWidth - 12, kHeight - 3, true, {-50, -50, 999, 999}},
        {"clip wholly off the screen", 10, 30, true, {-40, -40, -10, -10}},
    };
    for (const Case& c : cases) {
        scramble(11);
        std::string text = "Clipped\xB3text";
        // 506 characters take 4048 pixels, so from x -4000 the text ends at x 47. The last two of
        // the x's and then TAIL, from x 16 on, are what remains visible.
        if (c.x == -4000) text = std::string(502, 'x') + "TAIL";
        host::PixelRect clip{0, 0, kWidth - 1, kHeight - 1};
        if (c.clip_on) {
            vs_clip(handle, 1, c.clip);
            // Sorts the corners, then cuts them to the screen. The clip from -40 to -10 becomes x1
            // 0 and x2 -10, an empty range, so nothing may be drawn.
            clip.x1 = std::max<int>(0, std::min(c.clip[0], c.clip[2]));
            clip.y1 = std::max<int>(0, std::min(c.clip[1], c.clip[3]));
            clip.x2 = std::min(kWidth - 1, std::max<int>(c.clip[0], c.clip[2]));
            clip.y2 = std::min(kHeight - 1, std::max<int>(c.clip[1], c.clip[3]));
        } else {
            // Clip settings carry over between cases, so a case without one has to switch it off.
            vs_clip(handle, 0, nullptr);
        }
        Snapshot before(fb());
        // Discards what was marked as changed before, so that the region taken after the call
        // comes from v_gtext alone.
        fb().take_dirty();
        v_gtext(handle, static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), text.c_str());
        EXPECT_TRUE(screen_is([&](int x, int y) {
            return text_pixel(before, text, c.x, c.y - 13, x, y, clip, replace_black);
        })) << c.what;
        // The changed region is the visible part of the cells.
        host::PixelRect d = fb().take_dirty();
        // The cells end at c.y + 2, which is their top, c.y - 13, plus 15. For x -13 and y 30 the
        // 12 characters give x 0 to 82 and y 17 to 32. The region must match these bounds exactly,
        // even where a repainted pixel kept its value.
        const int x1 = std::max(clip.x1, c.x), y1 = std::max(clip.y1, c.y - 13);
        const int x2 = std::min(clip.x2, c.x + 8 * static_cast<int>(text.size()) - 1);
        const int y2 = std::min(clip.y2, c.y + 2);
        if (x1 > x2 || y1 > y2) {
            EXPECT_TRUE(d.empty()) << c.what;
        } else {
            EXPECT_EQ(d.x1, x1) << c.what;
            EXPECT_EQ(d.y1, y1) << c.what;
            EXPECT_EQ(d.x2, x2) << c.what;
            EXPECT_EQ(d.y2, y2) << c.what;
        }
    }
}

TEST_F(VdiTest, EffectsStayInsideTheCells) {
    // Each of the six effect bits alone, then all of them together.
    for (int16_t effects : {int16_t{0x01}, int16_t{0x02}, int16_t{0x04}, int16_t{0x08},
                            int16_t{0x10}, int16_t{0x20}, int16_t{0x3F}}) {
        scramble(3);
        Snapshot before(fb());
        vst_effects(handle, effects);
        v_gtext(handle, 51, 100, "Mix");
        int changed_inside = 0;
        EXPECT_TRUE(screen_is([&](int x, int y) {
            // Inside the cells the screen is compared with itself, which always matches: the look
            // of an effect is left open and only the changes are counted. Outside, x 51 to 74 and
            // y 87 to 102, a single altered pixel fails the test.
            if (inside(x, y, 51, 87, 51 + 23, 102)) {
                changed_inside += fb().pixel(x, y) != before.pixel(x, y);
                return fb().pixel(x, y);  // checked below
            }
            return before.pixel(x, y);
        })) << "effects "
            << effects;
        EXPECT_GT(changed_inside, 0);
    }
    // Underlining marks the row below the baseline across the whole cell.
    vst_effects(handle, 0x08);
    // Spaces are used so that the line found under them comes from the effect. This call also
    // replaces the combined effects the loop left set.
    v_gtext(handle, 8, 150, "  ");
    for (int x = 8; x < 24; ++x) EXPECT_EQ(fb().pixel(x, 151), 1) << x;
}

TEST_F(VdiTest, EmptyOrMissingTextDrawsNothing) {
    // The generation is compared instead of the pixels, so even a call that marks the screen as
    // changed without altering it would fail.
    const uint64_t g = fb().generation();
    v_gtext(handle, 10, 20, "");
    v_gtext(handle, 10, 20, nullptr);
    EXPECT_EQ(fb().generation(), g);
}

}  // namespace
