// A fresh screen and workstations for each VDI test, and the reference
// helpers the tests compare against: a snapshot of the screen before the
// call, random screen contents, and a per-pixel comparison that names the
// first pixels that differ.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "gem/vdi.h"
#include "host/host.h"
#include "host/vdi/framebuffer.h"
#include "host/vdi/vdi_host.h"

namespace vdi_test {

class Snapshot {
public:
    explicit Snapshot(const host::Framebuffer& fb)
        : stride_(fb.stride()), bits_(fb.data(), fb.data() + fb.stride() * fb.height()) {}
    int pixel(int x, int y) const {
        return (bits_[static_cast<std::size_t>(y) * stride_ + (x >> 3)] >> (7 - (x & 7))) & 1;
    }

private:
    int stride_;
    std::vector<uint8_t> bits_;
};

class VdiTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 200;

    void SetUp() override { init_screen(kWidth, kHeight); }

    void init_screen(int width, int height) {
        host::Config config;
        config.width = width;
        config.height = height;
        host::vdi_init(config);
        physical = host::vdi_open_physical();
        handle = open_virtual();
        ASSERT_EQ(physical, 1);
        ASSERT_GE(handle, 2);
    }

    int16_t open_virtual(int16_t* work_out = nullptr) {
        int16_t work_in[11] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2};
        int16_t out[57];
        int16_t h = physical;
        v_opnvwk(work_in, &h, work_out ? work_out : out);
        return h;
    }

    host::Framebuffer& fb() { return host::screen(); }

    // Random screen contents, so that "unchanged" and "painted" differ.
    void scramble(uint32_t seed) {
        uint32_t s = seed * 2654435761u + 1;
        host::Framebuffer& f = fb();
        for (int i = 0; i < f.stride() * f.height(); ++i) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            f.data()[i] = static_cast<uint8_t>(s >> 8);
        }
    }

    // Every pixel of the screen against expected(x, y).
    ::testing::AssertionResult screen_is(const std::function<int(int, int)>& expected) {
        int bad = 0;
        ::testing::AssertionResult result = ::testing::AssertionSuccess();
        std::string where;
        for (int y = 0; y < fb().height(); ++y) {
            for (int x = 0; x < fb().width(); ++x) {
                int want = expected(x, y);
                if (fb().pixel(x, y) != want) {
                    if (bad < 8)
                        where += " (" + std::to_string(x) + "," + std::to_string(y) +
                                 ")=" + std::to_string(fb().pixel(x, y)) + " want " +
                                 std::to_string(want);
                    ++bad;
                }
            }
        }
        if (bad == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << bad << " pixels differ:" << where;
    }

    int16_t physical = 0;
    int16_t handle = 0;
};

// Glyph bit of code at (col, row) of its cell, from the font table.
inline int glyph_bit(int code, int col, int row) {
    return (host::system_font().glyphs[code & 0xFF][row] >> (7 - col)) & 1;
}

inline bool inside(int x, int y, int x1, int y1, int x2, int y2) {
    return x >= x1 && x <= x2 && y >= y1 && y <= y2;
}

}  // namespace vdi_test
