/*
 * Draws text through v_gtext and reads it back from the screen's pixels, in normal and inverse
 * video. read_text and find_text use the same left edge and baseline that v_gtext takes, while
 * read_cell takes a cell's top left corner, 13 rows higher.
 */
#include "tests/support/screen_text.h"

#include <gtest/gtest.h>

#include "tests/vdi/vdi_fixture.h"

namespace {

using vdi_test::VdiTest;
using vexa_test::Video;

TEST_F(VdiTest, ScreenTextReadsBackWhatTextDrew) {
    struct Case {
        int x, y;
        std::string text;
    } cases[] = {
        {0, 13, "Talk mode"},
        {8, 60, "Hello, World! [~]"},
        {13, 90, "\x81\xE1\xC9\xCD\xBB"},  // upper half codes, unaligned x
        {200, 195, "edge"},                // the cells' last row is the screen's
    };
    for (const Case& c : cases) {
        v_gtext(handle, static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), c.text.c_str());
        EXPECT_EQ(vexa_test::read_text(c.x, c.y, 40), c.text) << c.text;
        // The last argument caps the cells read, so "Talk mode" comes back as "Tal".
        EXPECT_EQ(vexa_test::read_text(c.x, c.y, 3), c.text.substr(0, 3)) << c.text;
        int fx = -1, fy = -1;
        ASSERT_TRUE(vexa_test::find_text(c.text, fx, fy)) << c.text;
        EXPECT_EQ(fx, c.x);
        EXPECT_EQ(fy, c.y);
        EXPECT_EQ(vexa_test::read_cell(c.x, c.y - 13), static_cast<unsigned char>(c.text[0]));
    }
}

TEST_F(VdiTest, ScreenTextStopsAtACellThatIsNoGlyphAndTrimsBlanks) {
    v_gtext(handle, 16, 40, "abc   ");
    EXPECT_EQ(vexa_test::read_text(16, 40, 20), "abc");
    // x 27 is column 3 of the second cell and y 41 is row 14 of it, counted from its top at 27.
    // That cell then matches no glyph, and reading stops after 'a'.
    fb().set_pixel(16 + 8 + 3, 40 - 13 + 14, 1);  // a stray pixel in the 'b' cell
    EXPECT_EQ(vexa_test::read_text(16, 40, 20), "a");
    EXPECT_EQ(vexa_test::read_cell(24, 27), -1);
    EXPECT_EQ(vexa_test::read_text(17, 40, 20), "");      // one pixel off: no glyph matches
    EXPECT_EQ(vexa_test::read_cell(kWidth - 4, 10), -1);  // not wholly on the screen
    int x, y;
    EXPECT_FALSE(vexa_test::find_text("abc", x, y));
}

TEST_F(VdiTest, ScreenTextReadsInverseVideo) {
    v_gtext(handle, 40, 100, " Options ");
    const int16_t band[4] = {40, 87, 40 + 9 * 8 - 1, 102};
    vsf_interior(handle, FIS_SOLID);
    vswr_mode(handle, MD_XOR);
    vr_recfl(handle, band);
    EXPECT_EQ(vexa_test::read_text(40, 100, 9, Video::Inverse), " Options");
    // In normal video the inverted 'O' at x 48 matches no glyph, so nothing is read.
    EXPECT_EQ(vexa_test::read_text(48, 100, 9), "");
    int x, y;
    ASSERT_TRUE(vexa_test::find_text("Options", x, y, Video::Inverse));
    EXPECT_EQ(x, 48);
    EXPECT_EQ(y, 100);
}

}  // namespace
