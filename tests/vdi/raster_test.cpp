/*
 * Checks the raster copies vro_cpyfm and vrt_cpyfm and the format change vr_trnfm against simple
 * models worked out per pixel. The source and destination are the screen, named by a zeroed MFDB,
 * or a MemForm that owns its bits. A test saves the old contents, makes the call, and computes
 * each expected pixel by mapping it back to its source place and applying logic or a small
 * operator. Pixels outside the target are compared too, so stray writes are caught. The final test
 * checks which screen area a call reports as changed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/vdi/vdi_fixture.h"

namespace {

using vdi_test::inside;
using vdi_test::Snapshot;
using vdi_test::VdiTest;

// The raster logic modes by their definitions.
int logic(int mode, int s, int d) {
    // s and d must be 0 or 1 for the subtractions to act as NOT. The mode number is its own truth
    // table: the result is bit 3 - (2 * s + d) of mode. For mode 6, binary 0110, s = 1 and d = 0
    // select bit 1, which is 1, and s = d = 1 select bit 0, which is 0, so it is XOR.
    const int ns = 1 - s, nd = 1 - d;
    switch (mode) {
        case 0: return 0;
        case 1: return s & d;
        case 2: return s & nd;
        case 3: return s;
        case 4: return ns & d;
        case 5: return d;
        case 6: return s ^ d;
        case 7: return s | d;
        case 8: return 1 - (s | d);
        case 9: return 1 - (s ^ d);
        case 10: return nd;
        case 11: return s | nd;
        case 12: return ns;
        case 13: return ns | d;
        case 14: return 1 - (s & d);
        default: return 1;
    }
}

// A memory form in device format with its own buffer, sized exactly so that
// the sanitizer sees any write past it.
struct MemForm {
    // A copied MemForm gets its own bits, but its mfdb still points at the buffer of the form it
    // was copied from. Copies therefore serve as snapshots read through pixel, and their mfdb must
    // not be handed to a VDI call.
    std::vector<uint8_t> bits;
    MFDB mfdb{};
    MemForm(int w, int h, int wdwidth) : bits(static_cast<std::size_t>(wdwidth) * 2 * h) {
        mfdb = {bits.data(),
                static_cast<int16_t>(w),
                static_cast<int16_t>(h),
                static_cast<int16_t>(wdwidth),
                0,
                1,
                0,
                0,
                0};
    }
    int pixel(int x, int y) const {
        // Unchecked, so x may run into the padding up to 16 * fd_wdwidth - 1, which the tests use.
        // With 4 words per line, (13, 5) is byte 5 * 8 + 1 = 41, shifted right by 2.
        return (bits[static_cast<std::size_t>(y) * mfdb.fd_wdwidth * 2 + (x >> 3)] >>
                (7 - (x & 7))) &
               1;
    }
    void set(int x, int y, int v) {
        uint8_t& b = bits[static_cast<std::size_t>(y) * mfdb.fd_wdwidth * 2 + (x >> 3)];
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
        b = v ? static_cast<uint8_t>(b | bit) : static_cast<uint8_t>(b & ~bit);
    }
    void scramble(uint32_t seed) {
        for (auto& b : bits) {
            // A linear congruential step that wraps at 32 bits; the same seed gives the same
            // bytes. Bits 16..23 are used because the low bits of such a generator repeat after
            // short periods.
            seed = seed * 1103515245u + 12345u;
            b = static_cast<uint8_t>(seed >> 16);
        }
    }
};

TEST_F(VdiTest, CopyModesFollowTheirTruthTable) {
    MFDB screen{};
    struct Place {
        int sx, sy, dx, dy, w, h;
    } places[] = {{3, 5, 101, 40, 75, 16},    // phases differ
                  {16, 0, 160, 100, 64, 20},  // byte aligned
                  {9, 7, 201, 150, 6, 3},     // within one byte
                  {0, 0, 250, 10, 1, 1}};
    for (const Place& p : places) {
        for (int16_t mode = 0; mode <= 15; ++mode) {
            scramble(static_cast<uint32_t>(mode + 100 * p.sx));
            Snapshot before(fb());
            // Corners are inclusive, hence the - 1. The first place moves x = 3..77 to 101..175,
            // from pixel 3 of a byte to pixel 5, so the bits have to be shifted on the way.
            const int16_t pxy[8] = {
                static_cast<int16_t>(p.sx),           static_cast<int16_t>(p.sy),
                static_cast<int16_t>(p.sx + p.w - 1), static_cast<int16_t>(p.sy + p.h - 1),
                static_cast<int16_t>(p.dx),           static_cast<int16_t>(p.dy),
                static_cast<int16_t>(p.dx + p.w - 1), static_cast<int16_t>(p.dy + p.h - 1)};
            vro_cpyfm(handle, mode, pxy, &screen, &screen);
            EXPECT_TRUE(screen_is([&](int x, int y) {
                if (!inside(x, y, p.dx, p.dy, p.dx + p.w - 1, p.dy + p.h - 1))
                    return before.pixel(x, y);
                return logic(mode, before.pixel(x - p.dx + p.sx, y - p.dy + p.sy),
                             before.pixel(x, y));
            })) << "mode "
                << mode << " from " << p.sx << "," << p.sy << " to " << p.dx << "," << p.dy;
        }
    }
}

// Moving a block onto a place that overlaps it, in every direction: the
// result is the block as it was before the copy.
TEST_F(VdiTest, OverlappingScreenCopiesAreCorrectInEveryDirection) {
    MFDB screen{};
    // The moves include both signs on both axes, whole bytes, whole words and odd shifts, so one
    // fixed copying order would overwrite source pixels before reading them in some case. The move
    // (-7, -49) leaves a single row of the 50 shared, and (0, 0) copies the block onto itself.
    const int sx = 100, sy = 60, w = 83, h = 50;
    const int moves[][2] = {{0, -16},  {0, 16}, {-1, 0},  {1, 0},   {-8, 0},  {9, 0},
                            {-17, 0},  {16, 0}, {-3, -5}, {3, 5},   {5, -3},  {-5, 3},
                            {-24, 16}, {0, -1}, {0, 0},   {40, 30}, {-7, -49}};
    // S_XOR_D needs the old destination as well as the old source, so in the overlap both must be
    // values from before the call.
    for (int16_t mode : {S_ONLY, S_XOR_D, NOT_S}) {
        for (const auto& m : moves) {
            scramble(static_cast<uint32_t>(m[0] * 31 + m[1] + mode));
            Snapshot before(fb());
            const int dx = sx + m[0], dy = sy + m[1];
            const int16_t pxy[8] = {sx,
                                    sy,
                                    sx + w - 1,
                                    sy + h - 1,
                                    static_cast<int16_t>(dx),
                                    static_cast<int16_t>(dy),
                                    static_cast<int16_t>(dx + w - 1),
                                    static_cast<int16_t>(dy + h - 1)};
            vro_cpyfm(handle, mode, pxy, &screen, &screen);
            EXPECT_TRUE(screen_is([&](int x, int y) {
                if (!inside(x, y, dx, dy, dx + w - 1, dy + h - 1)) return before.pixel(x, y);
                return logic(mode, before.pixel(x - dx + sx, y - dy + sy), before.pixel(x, y));
            })) << "mode "
                << mode << " move " << m[0] << "," << m[1];
        }
    }
}

TEST_F(VdiTest, OneRowScrollMovesTheTextUpByACell) {
    MFDB screen{};
    // The baseline sits 13 rows below the top of a 16 row cell, so the ten lines fill y = 20..179.
    for (int row = 0; row < 10; ++row) {
        std::string line = "row " + std::to_string(row) + " of the text window";
        v_gtext(handle, 16, static_cast<int16_t>(20 + 13 + 16 * row), line.c_str());
    }
    Snapshot before(fb());
    // Source rows 36..179 go to 20..163. The lowest cell, 164..179, lies outside the destination
    // and keeps its old text, which is why the model returns it unchanged.
    const int16_t pxy[8] = {16, 36, 16 + 8 * 30 - 1, 20 + 160 - 1,
                            16, 20, 16 + 8 * 30 - 1, 20 + 144 - 1};
    vro_cpyfm(handle, S_ONLY, pxy, &screen, &screen);
    EXPECT_TRUE(screen_is([&](int x, int y) {
        if (inside(x, y, 16, 20, 16 + 8 * 30 - 1, 20 + 144 - 1)) return before.pixel(x, y + 16);
        return before.pixel(x, y);
    }));
}

TEST_F(VdiTest, CopyToTheScreenIsClippedAndSizedByTheSource) {
    MFDB screen{};
    struct Case {
        const char* what;
        int16_t pxy[8];
        bool clip_on;
        int16_t clip[4];
    } cases[] = {
        {"destination cut by the clip, corners reversed",
         {10, 10, 89, 59, 150, 100, 150, 100},
         true,
         {200, 130, 170, 105}},
        {"destination corners taken as the top-left only",
         {10, 10, 49, 29, 260, 80, 200, 60},
         false,
         {0, 0, 0, 0}},
        {"destination off the right and bottom",
         {0, 0, 99, 99, 280, 170, 379, 269},
         false,
         {0, 0, 0, 0}},
        {"destination at negative coordinates",
         {100, 100, 149, 149, -20, -30, 29, 19},
         false,
         {0, 0, 0, 0}},
        {"source partly off the screen",
         {-20, -10, 29, 39, 200, 100, 249, 149},
         false,
         {0, 0, 0, 0}},
        {"source corners reversed", {89, 59, 10, 10, 150, 100, 229, 149}, false, {0, 0, 0, 0}},
        {"clip corner pixels are inside",
         {0, 0, 99, 99, 100, 50, 199, 149},
         true,
         {150, 80, 150, 80}},
    };
    for (const Case& c : cases) {
        scramble(77);
        Snapshot before(fb());
        // The clip stays set on the workstation, so cases without one have to switch it off.
        if (c.clip_on)
            vs_clip(handle, 1, c.clip);
        else
            vs_clip(handle, 0, nullptr);
        vro_cpyfm(handle, S_ONLY, c.pxy, &screen, &screen);
        // The size comes from the source corners, and the destination gives its top left corner
        // alone. In the first case an 80 x 50 source goes to (150, 100), covers 150..229 by
        // 100..149, and is cut to 170..200 by 105..130.
        const int sx = std::min(c.pxy[0], c.pxy[2]), sy = std::min(c.pxy[1], c.pxy[3]);
        const int w = std::abs(c.pxy[2] - c.pxy[0]) + 1, h = std::abs(c.pxy[3] - c.pxy[1]) + 1;
        const int dx = std::min(c.pxy[4], c.pxy[6]), dy = std::min(c.pxy[5], c.pxy[7]);
        EXPECT_TRUE(screen_is([&](int x, int y) {
            const int fx = x - dx + sx, fy = y - dy + sy;
            // A destination pixel whose source lies off the screen keeps its old value. With a
            // source starting at (-20, -10) and a destination at (200, 100), drawing begins at
            // (220, 110).
            bool drawn = inside(x, y, dx, dy, dx + w - 1, dy + h - 1) &&
                         inside(fx, fy, 0, 0, kWidth - 1, kHeight - 1);
            if (c.clip_on)
                drawn = drawn &&
                        inside(x, y, std::min(c.clip[0], c.clip[2]), std::min(c.clip[1], c.clip[3]),
                               std::max(c.clip[0], c.clip[2]), std::max(c.clip[1], c.clip[3]));
            return drawn ? before.pixel(fx, fy) : before.pixel(x, y);
        })) << c.what;
    }
}

TEST_F(VdiTest, MemoryFormsTravelToAndFromTheScreenInDeviceFormat) {
    MFDB screen{};
    scramble(1234);
    Snapshot before(fb());
    // 37 pixels wide in 4 words per line: the padding beyond 37 is the form's own.
    MemForm form(37, 20, 4);
    // A mixed bit pattern rather than zeros, so that a write into the padding or the untouched
    // border is noticed.
    std::fill(form.bits.begin(), form.bits.end(), 0xA5);
    const std::vector<uint8_t> blank = form.bits;
    // The clip applies to the screen only, never to a memory destination.
    const int16_t clip[4] = {0, 0, 1, 1};
    vs_clip(handle, 1, clip);
    // The block is 60 x 30 but the form 37 x 20, so placing it at (3, 2) leaves columns 3..36 and
    // rows 2..19 to be written.
    const int16_t to_form[8] = {50, 60, 50 + 59, 60 + 29, 3, 2, 3 + 59, 2 + 29};
    vro_cpyfm(handle, S_ONLY, to_form, &screen, &form.mfdb);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 64; ++x) {
            const int blank_bit = (blank[y * 8 + (x >> 3)] >> (7 - (x & 7))) & 1;
            const int want =
                (x >= 3 && x < 37 && y >= 2) ? before.pixel(50 + x - 3, 60 + y - 2) : blank_bit;
            ASSERT_EQ(form.pixel(x, y), want) << x << "," << y;
        }
    // Device format: the first byte of a line holds its leftmost 8 pixels.
    int expect_byte = 0;
    for (int b = 0; b < 8; ++b) expect_byte = (expect_byte << 1) | form.pixel(8 + b, 5);
    EXPECT_EQ(form.bits[5 * 8 + 1], expect_byte);

    // And back onto the screen, at an odd place, through the clip.
    vs_clip(handle, 0, nullptr);
    // Takes back the 34 x 18 pixels that were written, so the result equals the first screen area
    // from (50, 60) on.
    const int16_t to_screen[8] = {3, 2, 36, 19, 201, 101, 234, 118};
    vro_cpyfm(handle, S_ONLY, to_screen, &form.mfdb, &screen);
    EXPECT_TRUE(screen_is([&](int x, int y) {
        if (inside(x, y, 201, 101, 234, 118)) return before.pixel(x - 201 + 50, y - 101 + 60);
        return before.pixel(x, y);
    }));
}

TEST_F(VdiTest, MemoryToMemoryCopiesStayInsideBothForms) {
    MemForm a(70, 30, 5), b(21, 9, 2);
    a.scramble(5);
    b.scramble(6);
    // Both forms are saved because the XOR model needs the old destination and the source must
    // come out unchanged.
    const MemForm a0 = a, b0 = b;
    // The source corners are reversed and mean 0..60 by 0..25. From (7, 3) the destination has
    // room for columns 7..20 and rows 3..8, so 14 x 6 pixels change. The loop goes on to x = 31 to
    // cover the padding of the two words.
    const int16_t pxy[8] = {60, 25, 0, 0, 7, 3, 67, 28};  // 61 x 26 from a at (7, 3) of b
    vro_cpyfm(handle, S_XOR_D, pxy, &a.mfdb, &b.mfdb);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 32; ++x) {
            const int want = (x >= 7 && x < 21 && y >= 3) ? a0.pixel(x - 7, y - 3) ^ b0.pixel(x, y)
                                                          : b0.pixel(x, y);
            ASSERT_EQ(b.pixel(x, y), want) << x << "," << y;
        }
    EXPECT_EQ(a.bits, a0.bits);
}

// Two MFDBs over one buffer, the second starting a word later: the copy
// reads the source as it was before the call.
TEST_F(VdiTest, FormsSharingMemoryCopyFromTheSourceAsItWas) {
    MemForm buffer(64, 24, 4);
    buffer.scramble(17);
    const MemForm before = buffer;
    MFDB shifted = buffer.mfdb;
    // Two bytes are 16 pixels, so the forms overlap at a shift of one word. With 23 lines of 8
    // bytes the shifted form ends at 2 + 184 = 186 of the 192 bytes; a 24th line would reach 194.
    shifted.fd_addr = buffer.bits.data() + 2;
    shifted.fd_w = 48;
    shifted.fd_h = 23;
    // The 48 pixel wide block placed at x = 3 is cut at the form's width, so columns 3..47 change
    // and 0..2 stay as they were.
    const int16_t pxy[8] = {0, 0, 47, 20, 3, 2, 50, 22};
    vro_cpyfm(handle, S_ONLY, pxy, &buffer.mfdb, &shifted);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 48; ++x) {
            // Pixel (x, y) of the shifted form is pixel (x + 16, y) of the buffer.
            const int want = (x >= 3 && y >= 2 && y <= 22) ? before.pixel(x - 3, y - 2)
                                                           : before.pixel(x + 16, y);
            ASSERT_EQ(buffer.pixel(x + 16, y), want) << x << "," << y;
        }
}

TEST_F(VdiTest, CopyRefusesBadFormsAndModes) {
    MFDB screen{};
    MemForm good(32, 8, 2);
    const int16_t pxy[8] = {0, 0, 15, 7, 0, 0, 15, 7};
    // An empty width, a negative height and a line of no words make a form unusable, and a call
    // with one must do nothing.
    MFDB bad[] = {good.mfdb, good.mfdb, good.mfdb};
    bad[0].fd_w = 0;
    bad[1].fd_h = -3;
    bad[2].fd_wdwidth = 0;
    scramble(8);
    Snapshot before(fb());
    const uint64_t g = fb().generation();
    for (const MFDB& m : bad) vro_cpyfm(handle, S_ONLY, pxy, &m, &screen);
    vro_cpyfm(handle, 16, pxy, &good.mfdb, &screen);
    vro_cpyfm(handle, -1, pxy, &good.mfdb, &screen);
    vro_cpyfm(handle, S_ONLY, nullptr, &good.mfdb, &screen);
    vro_cpyfm(handle, S_ONLY, pxy, nullptr, &screen);
    // Comparing pixels alone would miss a redraw with equal contents; the unchanged generation
    // shows that nothing was marked as drawn either.
    EXPECT_EQ(fb().generation(), g);
    EXPECT_TRUE(screen_is([&](int x, int y) { return before.pixel(x, y); }));
    // A form claiming more pixels than its words hold is cut to its words.
    MemForm narrow(16, 4, 1);
    // One word per line holds 16 pixels, and the buffer is just 4 x 2 = 8 bytes. Trusting the
    // claimed width of 200 would write far past its end.
    narrow.mfdb.fd_w = 200;
    const int16_t wide[8] = {0, 0, 199, 3, 0, 0, 199, 3};
    vro_cpyfm(handle, ALL_BLACK, wide, &screen, &narrow.mfdb);
    for (uint8_t byte : narrow.bits) EXPECT_EQ(byte, 0xFF);
}

TEST_F(VdiTest, TransparentCopyDrawsOnePlaneWithTwoColours) {
    MFDB screen{};
    MemForm src(40, 12, 3);
    src.scramble(99);
    struct Case {
        int16_t mode, set, clear;
        // s is the source bit and d the old screen pixel. Replace uses both colours, MD_TRANS the
        // first where s is 1, and MD_ERASE the second where s is 0, while XOR ignores them. With
        // MD_ERASE, s = 0 and colours {1, 0} a pixel becomes 0.
        int (*op)(int s, int d, int set, int clear);
    } cases[] = {
        {MD_REPLACE, 1, 0, [](int s, int, int a, int b) { return s ? a : b; }},
        {MD_REPLACE, 0, 1, [](int s, int, int a, int b) { return s ? a : b; }},
        {MD_REPLACE, 1, 1, [](int s, int, int a, int b) { return s ? a : b; }},
        {MD_TRANS, 1, 0, [](int s, int d, int a, int) { return s ? a : d; }},
        {MD_TRANS, 0, 1, [](int s, int d, int a, int) { return s ? a : d; }},
        {MD_XOR, 1, 0, [](int s, int d, int, int) { return s ^ d; }},
        {MD_ERASE, 1, 1, [](int s, int d, int, int b) { return s ? d : b; }},
        {MD_ERASE, 1, 0, [](int s, int d, int, int b) { return s ? d : b; }},
    };
    for (const auto& c : cases) {
        scramble(static_cast<uint32_t>(c.mode * 7 + c.set));
        Snapshot before(fb());
        const int16_t colours[2] = {c.set, c.clear};
        // A 37 x 11 block goes from x = 2 to x = 61, so its position within the byte changes from
        // 2 to 5.
        const int16_t pxy[8] = {2, 1, 38, 11, 61, 31, 97, 41};
        vrt_cpyfm(handle, c.mode, pxy, &src.mfdb, &screen, colours);
        EXPECT_TRUE(screen_is([&](int x, int y) {
            if (!inside(x, y, 61, 31, 97, 41)) return before.pixel(x, y);
            return c.op(src.pixel(x - 61 + 2, y - 31 + 1), before.pixel(x, y), c.set, c.clear);
        })) << "mode "
            << c.mode << " colours " << c.set << "," << c.clear;
    }
}

TEST_F(VdiTest, TransformSwapsTheBytesOfEveryWordAndFlipsTheFormat) {
    std::vector<uint8_t> image = {0x01, 0x02, 0x03, 0x04, 0xF0, 0x0F, 0xAA, 0x55,
                                  0x11, 0x22, 0x33, 0x44, 0x80, 0x00, 0x00, 0x01};
    const std::vector<uint8_t> original = image;
    // Two words per line and 4 lines use exactly the 16 bytes of image. fd_stand is 1 for standard
    // format and 0 for device format, and the call turns the source's value into the opposite.
    MFDB form{image.data(), 32, 4, 2, 1, 1, 0, 0, 0};
    vr_trnfm(handle, &form, &form);  // in place, standard to device
    EXPECT_EQ(form.fd_stand, 0);
    for (std::size_t i = 0; i < image.size(); i += 2) {
        EXPECT_EQ(image[i], original[i + 1]);
        EXPECT_EQ(image[i + 1], original[i]);
    }
    vr_trnfm(handle, &form, &form);  // and back
    EXPECT_EQ(form.fd_stand, 1);
    EXPECT_EQ(image, original);

    // Into a separate destination, which is told its new format.
    std::vector<uint8_t> out(image.size(), 0xEE);
    // fd_stand starts as 7, neither format, so a value of 0 afterwards must have been written by
    // the call.
    MFDB dst{out.data(), 32, 4, 2, 7, 1, 0, 0, 0};
    vr_trnfm(handle, &form, &dst);
    EXPECT_EQ(dst.fd_stand, 0);
    EXPECT_EQ(form.fd_stand, 1);
    EXPECT_EQ(image, original);
    for (std::size_t i = 0; i < out.size(); i += 2) {
        EXPECT_EQ(out[i], original[i + 1]);
        EXPECT_EQ(out[i + 1], original[i]);
    }

    // A standard word's most significant bit is its leftmost pixel: after the
    // swap, copying it to the screen shows pixel 0 of word 0x8000 black.
    std::vector<uint8_t> one = {0x00, 0x80, 0x01, 0x00};  // native words 0x8000, 0x0001
    // The bytes 00 80 01 00 become 80 00 00 01. Read leftmost pixel first, that sets pixel 0 and
    // pixel 16 + 15 = 31.
    MFDB std_form{one.data(), 32, 1, 2, 1, 1, 0, 0, 0};
    vr_trnfm(handle, &std_form, &std_form);
    MFDB screen{};
    const int16_t pxy[8] = {0, 0, 31, 0, 0, 0, 31, 0};
    vro_cpyfm(handle, S_ONLY, pxy, &std_form, &screen);
    EXPECT_TRUE(screen_is([](int x, int y) { return y == 0 && (x == 0 || x == 31) ? 1 : 0; }));
}

// What the display backends see: the part of the screen an output changed.
TEST_F(VdiTest, OutputsToTheScreenMarkWhatTheyChanged) {
    MFDB screen{};
    MemForm form(32, 8, 2);
    struct Case {
        const char* what;
        // The lambdas refer to screen and form by reference and run later in the loop, so both
        // have to outlive the table.
        std::function<void()> draw;
        host::PixelRect want;  // empty: nothing marked, generation unchanged
    } cases[] = {
        {"copy on the screen, cut by the clip",
         [&] {
             const int16_t clip[4] = {0, 0, 150, 120};
             vs_clip(handle, 1, clip);
             // The 60 x 40 block would reach (160, 130); the clip ends it at (150, 120), and the
             // marked area must be cut in the same way.
             const int16_t pxy[8] = {0, 0, 59, 39, 101, 91, 160, 130};
             vro_cpyfm(handle, S_ONLY, pxy, &screen, &screen);
             vs_clip(handle, 0, clip);
         },
         {101, 91, 150, 120}},
        {"copy into memory",
         [&] {
             const int16_t pxy[8] = {0, 0, 31, 7, 0, 0, 31, 7};
             vro_cpyfm(handle, S_ONLY, pxy, &screen, &form.mfdb);
         },
         {}},
        {"image onto the screen",
         [&] {
             const int16_t colours[2] = {1, 0};
             const int16_t pxy[8] = {0, 0, 31, 7, -5, 195, 26, 202};
             vrt_cpyfm(handle, MD_REPLACE, pxy, &form.mfdb, &screen, colours);
         },
         {0, 195, 26, kHeight - 1}},
        {"polyline",
         [&] {
             // The marked area is the bounding box of all three points, so its left, top and
             // bottom come from different ones.
             const int16_t pxy[6] = {30, 40, 70, 20, 50, 90};
             v_pline(handle, 3, pxy);
         },
         {30, 20, 70, 90}},
        {"polyline wholly off the screen",
         [&] {
             const int16_t pxy[4] = {-30, -40, -70, -20};
             v_pline(handle, 2, pxy);
         },
         {}},
    };
    for (const Case& c : cases) {
        // Earlier marks have to be taken away before the drawing, since take_dirty returns the
        // union of everything marked since the last call.
        fb().take_dirty();
        const uint64_t g = fb().generation();
        c.draw();
        const host::PixelRect d = fb().take_dirty();
        // An empty region is not enough, because mark_dirty with off-screen corners raises the
        // generation without adding an area. The counter must stand still as well.
        if (c.want.empty()) {
            EXPECT_TRUE(d.empty()) << c.what;
            EXPECT_EQ(fb().generation(), g) << c.what;
            continue;
        }
        EXPECT_GT(fb().generation(), g) << c.what;
        EXPECT_EQ(d.x1, c.want.x1) << c.what;
        EXPECT_EQ(d.y1, c.want.y1) << c.what;
        EXPECT_EQ(d.x2, c.want.x2) << c.what;
        EXPECT_EQ(d.y2, c.want.y2) << c.what;
    }
}

}  // namespace
