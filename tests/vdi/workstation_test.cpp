/*
 * Checks the state a workstation carries: the handle it gets, the work_out words, the attributes
 * it accepts and the trace of its calls. The fixture opens the physical workstation as handle 1
 * and a virtual one as handle 2 before each test, and several tests rely on those numbers. Whether
 * attributes are kept apart, or a dead handle is ignored, is judged by drawing and then reading
 * the screen.
 */
#include <gtest/gtest.h>

#include "host/trace.h"
#include "tests/vdi/vdi_fixture.h"

namespace {

using vdi_test::VdiTest;

TEST_F(VdiTest, OpenFillsWorkOutForTheScreenAndTheSystemFont) {
    int16_t out[57];
    // -999 marks words that v_opnvwk does not write; the second loop below looks for any left
    // over.
    std::fill(std::begin(out), std::end(out), int16_t{-999});
    int16_t h = open_virtual(out);
    ASSERT_GT(h, handle);
    const host::SystemFont& f = host::system_font();
    struct Word {
        int index;
        int value;
    } words[] = {
        {0, kWidth - 1}, {1, kHeight - 1}, {5, 1},  {6, 7},   {13, 2}, {39, 2},
        {45, f.cell_w},  {46, f.ascent},   {47, 8}, {48, 14}, {49, 1}, {51, 15},
    };
    for (const Word& w : words) EXPECT_EQ(out[w.index], w.value) << "word " << w.index;
    for (int i = 0; i < 57; ++i) EXPECT_NE(out[i], -999) << "word " << i << " left unset";
    EXPECT_EQ(f.ascent, 14);
    EXPECT_EQ(f.cell_w, 8);
    EXPECT_EQ(f.cell_h, 16);
}

TEST_F(VdiTest, WorkOutFollowsTheScreenSize) {
    // Replaces the 320 x 200 screen from SetUp and opens the workstations again. The words hold
    // the last pixel's index, so 200 x 120 gives 199 and 119.
    init_screen(200, 120);
    int16_t out[57];
    open_virtual(out);
    EXPECT_EQ(out[0], 199);
    EXPECT_EQ(out[1], 119);
}

TEST_F(VdiTest, VirtualHandlesCountUpFromTwoAndAreReused) {
    const int16_t second = open_virtual();
    const int16_t third = open_virtual();
    EXPECT_EQ(handle, 2);
    EXPECT_EQ(second, 3);
    EXPECT_EQ(third, 4);
    // Frees 3 while 2 and 4 stay open; the next open fills the gap instead of returning 5.
    v_clsvwk(second);
    EXPECT_EQ(open_virtual(), 3);
    EXPECT_EQ(host::vdi_open_physical(), 1);  // opening it again changes nothing
}

TEST_F(VdiTest, OpenFailsWithZeroFromAnythingButThePhysicalHandle) {
    int16_t work_in[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2};
    int16_t out[57];
    for (int16_t bad : {int16_t{0}, int16_t{5}, int16_t{-1}, handle}) {
        // v_opnvwk reads the physical handle from h and writes the new handle, or 0, back into it,
        // so each try needs its own copy. The fixture's handle is open but virtual, and is refused
        // too.
        int16_t h = bad;
        v_opnvwk(work_in, &h, out);
        EXPECT_EQ(h, 0) << "from handle " << bad;
    }
    // A new screen forgets the old virtual workstations; the physical one
    // is there from the start.
    host::Config config;
    config.width = 64;
    config.height = 64;
    host::vdi_init(config);
    // handle still holds 2, but vdi_init has dropped that workstation, so the fill below leaves
    // the screen blank.
    vsf_interior(handle, FIS_SOLID);
    const int16_t box[4] = {0, 0, 63, 63};
    vr_recfl(handle, box);
    EXPECT_TRUE(screen_is([](int, int) { return 0; }));
    // The physical handle works here without a call to vdi_open_physical, and virtual numbering
    // starts again at 2.
    int16_t h = 1;
    v_opnvwk(work_in, &h, out);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(out[0], 63);
}

TEST_F(VdiTest, InitRefusesScreenSizesOutOfRange) {
    // Width and height are each tried at zero and too large, and the width also negative.
    const int sizes[][2] = {{0, 480}, {640, 0}, {-640, 480}, {10000, 480}, {640, 40000}};
    for (const auto& s : sizes) {
        host::Config config;
        config.width = s[0];
        config.height = s[1];
        EXPECT_THROW(host::vdi_init(config), std::invalid_argument) << s[0] << "x" << s[1];
    }
}

TEST_F(VdiTest, TextHeightHasOneSizeTheSystemFont) {
    // The height asked for has no influence, even at 0 or 200. The character height of 14 is the
    // font's ascent, while the full cell is 16 rows.
    for (int16_t asked : {int16_t{14}, int16_t{13}, int16_t{6}, int16_t{0}, int16_t{200}}) {
        int16_t cw = -1, ch = -1, bw = -1, bh = -1;
        EXPECT_EQ(vst_height(handle, asked, &cw, &ch, &bw, &bh), 14) << "asked " << asked;
        EXPECT_EQ(cw, 8);
        EXPECT_EQ(ch, 14);
        EXPECT_EQ(bw, 8);
        EXPECT_EQ(bh, 16);
    }
}

TEST_F(VdiTest, AttributeValuesOutOfRangeFallBack) {
    struct Case {
        const char* what;
        int16_t (*set)(int16_t, int16_t);
        // got is the value the setter returns. Fallbacks differ by attribute: line width 4 drops
        // to 3 and 99 to 15, effects are masked from 0x7F to 0x3F, the nonzero colours tried
        // become 1, a bad line type, style or mode gives 1, and a bad interior gives 0.
        int16_t asked, got;
    } cases[] = {
        {"line type 0", vsl_type, 0, 1},      {"line type 7", vsl_type, 7, 7},
        {"line type 8", vsl_type, 8, 1},      {"line width 4", vsl_width, 4, 3},
        {"line width 0", vsl_width, 0, 1},    {"line width 99", vsl_width, 99, 15},
        {"line colour 7", vsl_color, 7, 1},   {"line colour 0", vsl_color, 0, 0},
        {"line colour -2", vsl_color, -2, 1}, {"fill colour 3", vsf_color, 3, 1},
        {"text colour 16", vst_color, 16, 1}, {"interior 4", vsf_interior, 4, 4},
        {"interior 5", vsf_interior, 5, 0},   {"interior -1", vsf_interior, -1, 0},
        {"style 24", vsf_style, 24, 24},      {"style 25", vsf_style, 25, 1},
        {"style 0", vsf_style, 0, 1},         {"mode 4", vswr_mode, 4, 4},
        {"mode 0", vswr_mode, 0, 1},          {"mode 5", vswr_mode, 5, 1},
        {"perimeter 7", vsf_perimeter, 7, 1}, {"effects 0x7F", vst_effects, 0x7F, 0x3F},
    };
    for (const Case& c : cases) EXPECT_EQ(c.set(handle, c.asked), c.got) << c.what;

    int16_t h = -1, v = -1;
    EXPECT_EQ(vst_alignment(handle, 2, 5, &h, &v), 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(v, 5);
    // Both values are out of range here, and each falls back to 0.
    EXPECT_EQ(vst_alignment(handle, 3, 6, &h, &v), 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(v, 0);
}

// Two workstations draw on one screen, each with its own attributes.
TEST_F(VdiTest, EachWorkstationKeepsItsOwnAttributes) {
    const int16_t other = open_virtual();
    // Only handle is changed, and before other draws, so an attribute shared between the two would
    // show up in what other leaves on the screen.
    vsl_color(handle, 0);
    vst_color(handle, 0);
    vswr_mode(handle, MD_XOR);
    vsf_interior(handle, FIS_HOLLOW);
    const int16_t clip[4] = {0, 0, 3, 3};
    vs_clip(handle, 1, clip);

    // The other still has its opening attributes: black, replace, solid, no clip.
    const int16_t box[4] = {20, 20, 29, 29};
    vr_recfl(other, box);
    v_gtext(other, 40, 40, "A");
    const int16_t line[4] = {60, 10, 70, 10};
    v_pline(other, 2, line);
    EXPECT_TRUE(screen_is([](int x, int y) {
        if (vdi_test::inside(x, y, 20, 20, 29, 29)) return 1;
        // With its baseline at 40, the 'A' has its cell top at 40 - 13 = 27 and its last row at
        // 42.
        if (vdi_test::inside(x, y, 40, 27, 47, 42)) return vdi_test::glyph_bit('A', x - 40, y - 27);
        return vdi_test::inside(x, y, 60, 10, 70, 10) ? 1 : 0;
    }));

    // And the first draws with its own: its clip keeps the hollow fill off
    // the box, and its solid fill in XOR inverts only the clip's 4 x 4.
    vr_recfl(handle, box);
    const int16_t corner[4] = {0, 0, 9, 9};
    vsf_interior(handle, FIS_SOLID);
    vr_recfl(handle, corner);
    EXPECT_TRUE(screen_is([](int x, int y) {
        if (vdi_test::inside(x, y, 0, 0, 3, 3)) return 1;
        if (vdi_test::inside(x, y, 20, 20, 29, 29)) return 1;
        if (vdi_test::inside(x, y, 40, 27, 47, 42)) return vdi_test::glyph_bit('A', x - 40, y - 27);
        return vdi_test::inside(x, y, 60, 10, 70, 10) ? 1 : 0;
    }));
}

TEST_F(VdiTest, CallsOnAHandleNotOpenDrawNothing) {
    const int16_t box[4] = {0, 0, 50, 50};
    const int16_t line[4] = {0, 0, 50, 50};
    const uint64_t g = fb().generation();
    // None of these is open: the fixture leaves only 1 and 2.
    for (int16_t h : {int16_t{0}, int16_t{9}, int16_t{-3}, int16_t{200}}) {
        vr_recfl(h, box);
        v_gtext(h, 10, 20, "text");
        v_pline(h, 2, line);
    }
    // Once closed, a handle has to behave like one never opened, for attribute calls as well as
    // drawing.
    v_clsvwk(handle);
    vsf_interior(handle, FIS_SOLID);
    vr_recfl(handle, box);
    EXPECT_EQ(fb().generation(), g);
    EXPECT_TRUE(screen_is([](int, int) { return 0; }));
}

TEST_F(VdiTest, EveryCallIsRecordedAsOneLine) {
    // Recording begins after the fixture's own v_opnvwk, so that call is not in the expected list.
    host::trace_clear();
    host::trace_start();
    const int16_t clip[4] = {5, 6, 7, 8};
    vs_clip(handle, 1, clip);
    vsf_interior(handle, 1);
    const int16_t box[4] = {0, 0, 9, 9};
    vr_recfl(handle, box);
    v_gtext(handle, 10, 27, "Hi\xE1");
    const int16_t line[4] = {1, 2, 3, 4};
    v_pline(handle, 2, line);
    const int16_t copy[8] = {0, 16, 99, 31, 0, 0, 99, 15};
    // In GEM an MFDB with a null address stands for the screen, so the copy moves rows 16 to 31 up
    // to rows 0 to 15.
    MFDB screen{};
    vro_cpyfm(handle, 3, copy, &screen, &screen);
    vs_clip(handle, 0, clip);
    host::trace_stop();
    // A line holds the call's name, the handle and the arguments. v_pline gives its point count
    // before the coordinates, text is quoted with byte 0xE1 written as an escape, and vs_clip
    // lists its corners even when it turns clipping off.
    const std::vector<std::string> want = {
        "vs_clip 2 1 5 6 7 8", "vsf_interior 2 1",
        "vr_recfl 2 0 0 9 9",  "v_gtext 2 10 27 \"Hi\\xE1\"",
        "v_pline 2 2 1 2 3 4", "vro_cpyfm 2 3 0 16 99 31 0 0 99 15 0 0",
        "vs_clip 2 0 5 6 7 8",
    };
    EXPECT_EQ(host::trace_lines(), want);
    // The list is emptied first, so it stays empty only if trace_stop has ended the recording.
    host::trace_clear();
    v_gtext(handle, 10, 27, "off");
    EXPECT_TRUE(host::trace_lines().empty());
}

}  // namespace
