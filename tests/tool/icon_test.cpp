// The icon drawn from the About box's image: the 48-pixel PNG is that image
// pixel for pixel, the other sizes are it averaged down, and the running
// window on X carries it as its icon.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/rsc_ids.h"
#include "host/vexa_icon.h"
#include "rsc/rsc_source.h"
#include "tests/smoke/window_run.h"
#include "tests/smoke/x_display.h"
#include "tests/tool/command.h"

// Last: Xlib defines macros (None, Bool) that the headers above use as names.
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
// clang-format on

namespace {

struct Png {
    int w = 0, h = 0;
    std::vector<uint8_t> px;  // RGBA
    const uint8_t* at(int x, int y) const { return &px[(static_cast<std::size_t>(y) * w + x) * 4]; }
};

bool read_png(const std::string& path, Png& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGBA;
    out.w = static_cast<int>(image.width);
    out.h = static_cast<int>(image.height);
    out.px.resize(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, out.px.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

rsctool::Image about_image() {
    std::vector<std::string> errors;
    auto model = rsctool::parse_source(tooltest::slurp(VEXA_SOURCE_DIR "/rsc/vexa.rsrc"), errors);
    EXPECT_TRUE(model.has_value());
    if (!model) return {};
    return model->trees[TREE_ABOUT].objects[ABOUT_IMAGE].image;
}

bool bit(const rsctool::Image& im, int x, int y) {
    std::size_t at = static_cast<std::size_t>(y) * im.wb + static_cast<std::size_t>(x / 16) * 2;
    unsigned word = im.bytes[at] | (im.bytes[at + 1] << 8);
    return (word >> (15 - x % 16)) & 1;
}

std::string icon(int size) {
    return VEXA_BINARY_DIR "/icons/vexa-" + std::to_string(size) + ".png";
}

// How much ink the picture holds: darkness weighted by cover, per pixel.
double ink(const Png& p) {
    double sum = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) sum += (255 - p.at(x, y)[0]) * p.at(x, y)[3];
    return sum / (255.0 * 255.0) / (static_cast<double>(p.w) * p.h);
}

TEST(Icon, FortyEightPixelsAreTheAboutImageCentredInASquare) {
    rsctool::Image im = about_image();
    ASSERT_EQ(im.wb * 8, 48);
    Png p;
    ASSERT_TRUE(read_png(icon(48), p));
    ASSERT_EQ(p.w, 48);
    ASSERT_EQ(p.h, 48);
    int top = (48 - im.hl) / 2;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            const uint8_t* q = p.at(x, y);
            int iy = y - top;
            if (iy < 0 || iy >= im.hl) {
                EXPECT_EQ(q[3], 0) << x << "," << y;
                continue;
            }
            uint8_t want = bit(im, x, iy) ? 0 : 255;
            EXPECT_EQ(q[3], 255) << x << "," << y;
            EXPECT_EQ(q[0], want) << x << "," << y;
            EXPECT_EQ(q[1], want) << x << "," << y;
            EXPECT_EQ(q[2], want) << x << "," << y;
        }
}

TEST(Icon, EverySizeIsTheSamePictureAveragedDown) {
    Png ref;
    ASSERT_TRUE(read_png(icon(48), ref));
    for (int size : {16, 32, 64}) {
        Png p;
        ASSERT_TRUE(read_png(icon(size), p)) << size;
        EXPECT_EQ(p.w, size);
        EXPECT_EQ(p.h, size);
        // Averaging keeps the amount of ink, up to rounding of each pixel.
        EXPECT_NEAR(ink(p), ink(ref), 0.01) << size;
        // The square's transparent bands stay transparent.
        for (int x = 0; x < size; ++x) EXPECT_EQ(p.at(x, 0)[3], 0) << size << " " << x;
    }
}

TEST(Icon, TheWindowIconIsTheSixtyFourPixelPicture) {
    Png p;
    ASSERT_TRUE(read_png(icon(64), p));
    ASSERT_EQ(vexa_icon_size, 64);
    ASSERT_EQ(sizeof vexa_icon_rgba, p.px.size());
    for (std::size_t i = 0; i < p.px.size(); ++i) ASSERT_EQ(vexa_icon_rgba[i], p.px[i]) << i;
}

// The window as a desktop sees it: _NET_WM_ICON holds the icon's pixels.
TEST(Icon, TheRunningWindowCarriesTheIcon) {
    if (!smoke::on_path("Xvfb") || !smoke::on_path("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool not installed";
    smoke::VirtualDisplay display;
    ASSERT_TRUE(display.start(1400, 1000));
    smoke::WindowRun run;
    ASSERT_TRUE(run.start(display.name(), 1)) << run.stderr_text();
    // X serves one client's requests in order: once the window shows what
    // was drawn after it was made, the icon set when it was made is there.
    e2e::Screen screen;
    ASSERT_TRUE(run.wait_until(
        [](const e2e::Screen& s) {
            int x, top;
            return s.find("Serial port", x, top);
        },
        screen, 60000))
        << run.look_trouble() << run.stderr_text();
    Display* x = XOpenDisplay(display.name().c_str());
    ASSERT_NE(x, nullptr);
    Atom icon_atom = XInternAtom(x, "_NET_WM_ICON", False);
    Atom type;
    int format;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    int got = XGetWindowProperty(x, run.window(), icon_atom, 0, 1 << 20, False, XA_CARDINAL, &type,
                                 &format, &count, &left, &data);
    ASSERT_EQ(got, Success);
    ASSERT_NE(data, nullptr) << "the window has no icon";
    // Format 32 properties come back as longs, one value each.
    const unsigned long* v = reinterpret_cast<const unsigned long*>(data);
    ASSERT_GE(count, 2u);
    EXPECT_EQ(v[0], 64u);
    EXPECT_EQ(v[1], 64u);
    ASSERT_EQ(count, 2u + 64 * 64);
    for (int i = 0; i < 64 * 64; ++i) {
        const unsigned char* q = &vexa_icon_rgba[i * 4];
        unsigned long argb = static_cast<unsigned long>(q[3]) << 24 | q[0] << 16 | q[1] << 8 | q[2];
        if (q[3] == 0) argb = v[2 + i] & 0x00FFFFFFu;  // a clear pixel's colour does not matter
        ASSERT_EQ(v[2 + i] & 0xFFFFFFFFu, argb) << i;
    }
    XFree(data);
    XCloseDisplay(x);
    EXPECT_TRUE(run.end(SIGTERM));
    EXPECT_EQ(run.wait_exit(60000), 0) << run.stderr_text();
}

}  // namespace
