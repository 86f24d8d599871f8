/*
 * Pins down the one-bit-per-pixel buffer that the drawing tests read: the byte layout of its
 * lines, coordinates outside it, and the dirty region with its generation counter. These tests
 * build their own buffers, while the last one goes through screen_init, which replaces the shared
 * screen.
 */
#include "host/vdi/framebuffer.h"

#include <gtest/gtest.h>

namespace {

// Widths round up to 16-bit words: 17 pixels take 2 words, so 4 bytes.
TEST(Framebuffer, LinesAreWholeWordsAndStartWhite) {
    struct Case {
        int width, stride;
    } cases[] = {{1, 2}, {16, 2}, {17, 4}, {640, 80}, {641, 82}};
    for (const Case& c : cases) {
        host::Framebuffer fb(c.width, 3);
        EXPECT_EQ(fb.stride(), c.stride) << "width " << c.width;
        for (int i = 0; i < fb.stride() * 3; ++i) ASSERT_EQ(fb.data()[i], 0) << "width " << c.width;
    }
    EXPECT_THROW(host::Framebuffer(0, 10), std::invalid_argument);
    EXPECT_THROW(host::Framebuffer(10, -1), std::invalid_argument);
}

TEST(Framebuffer, FirstByteHoldsLeftmostPixelsMostSignificantFirst) {
    host::Framebuffer fb(40, 4);
    struct Case {
        int x, y, byte;
        uint8_t value;
    } cases[] = {{0, 0, 0, 0x80},  {7, 0, 0, 0x01},      {8, 0, 1, 0x80},
                 {15, 0, 1, 0x01}, {16, 1, 6 + 2, 0x80}, {39, 3, 18 + 4, 0x01}};
    // The byte is y * stride + x / 8 and the bit 0x80 >> (x & 7). Width 40 has a stride of 6, so
    // (39, 3) lies in byte 18 + 4 at bit 0x01.
    for (const Case& c : cases) {
        std::fill(fb.data(), fb.data() + fb.stride() * fb.height(), 0);
        fb.set_pixel(c.x, c.y, 1);
        EXPECT_EQ(fb.data()[c.byte], c.value) << c.x << "," << c.y;
        EXPECT_EQ(fb.pixel(c.x, c.y), 1);
        fb.set_pixel(c.x, c.y, 0);
        EXPECT_EQ(fb.data()[c.byte], 0);
    }
}

TEST(Framebuffer, OutsideReadsWhiteAndWritesNothing) {
    host::Framebuffer fb(20, 5);
    // Width 20 has a stride of 4 bytes, so x = 20 has a padding bit in memory; with all bits set,
    // a stray write of 0 there is noticed.
    std::fill(fb.data(), fb.data() + fb.stride() * fb.height(), 0xFF);
    const int outside[][2] = {{-1, 0}, {0, -1}, {20, 0}, {0, 5}, {-100, 300}};
    for (const auto& p : outside) {
        EXPECT_EQ(fb.pixel(p[0], p[1]), 0);
        fb.set_pixel(p[0], p[1], 0);
    }
    for (int i = 0; i < fb.stride() * fb.height(); ++i) ASSERT_EQ(fb.data()[i], 0xFF);
}

TEST(Framebuffer, DirtyRegionIsTheUnionClippedToTheScreenAndTakenOnce) {
    host::Framebuffer fb(100, 50);
    host::PixelRect all = fb.take_dirty();  // a new screen was never shown
    EXPECT_EQ(all.x1, 0);
    EXPECT_EQ(all.y1, 0);
    EXPECT_EQ(all.x2, 99);
    EXPECT_EQ(all.y2, 49);
    EXPECT_TRUE(fb.take_dirty().empty());

    // The parts 10..15 by 20..25, 30..40 by 5..8 and 90..99 by 45..49 unite to 10..99 by 5..49.
    const uint64_t g0 = fb.generation();
    fb.mark_dirty(10, 20, 15, 25);
    fb.mark_dirty(40, 5, 30, 8);      // corners in either order
    fb.mark_dirty(-20, 40, -5, 45);   // wholly off screen: counted, adds nothing
    fb.mark_dirty(90, 45, 200, 300);  // cut to the screen
    EXPECT_EQ(fb.generation(), g0 + 4);
    host::PixelRect r = fb.take_dirty();
    EXPECT_EQ(r.x1, 10);
    EXPECT_EQ(r.y1, 5);
    EXPECT_EQ(r.x2, 99);
    EXPECT_EQ(r.y2, 49);
    EXPECT_TRUE(fb.take_dirty().empty());
}

TEST(Framebuffer, ScreenIsMadeBySizeAndReplacedByTheNextInit) {
    host::screen_init(48, 30);
    EXPECT_EQ(host::screen().width(), 48);
    EXPECT_EQ(host::screen().height(), 30);
    host::screen().set_pixel(3, 3, 1);
    host::screen_init(64, 20);
    EXPECT_EQ(host::screen().width(), 64);
    EXPECT_EQ(host::screen().pixel(3, 3), 0);
}

}  // namespace
