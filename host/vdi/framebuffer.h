// The screen: one plane of pixels in memory, in device format.
//
// Device format for one plane is PC byte order: each line is a run of whole
// 16-bit words (stride bytes, even), the first byte holds the leftmost 8
// pixels, most significant bit leftmost. A set bit is colour 1 (black), a
// clear bit colour 0 (white). The VDI draws into it; the display backends
// read it, together with the region changed since they last looked.
//
//   screen_init    make the one screen of a given size (cleared to white)
//   screen         the one screen
//   Framebuffer    pixels, stride, and the changed-region record
#pragma once

#include <cstdint>
#include <vector>

namespace host {

struct PixelRect {
    int x1 = 0, y1 = 0, x2 = -1, y2 = -1;  // inclusive corners; empty when x2 < x1
    bool empty() const { return x2 < x1 || y2 < y1; }
};

class Framebuffer {
public:
    Framebuffer(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }  // bytes per line, a multiple of 2
    uint8_t* data() { return bits_.data(); }
    const uint8_t* data() const { return bits_.data(); }
    uint8_t* line(int y) { return bits_.data() + static_cast<std::size_t>(y) * stride_; }
    const uint8_t* line(int y) const {
        return bits_.data() + static_cast<std::size_t>(y) * stride_;
    }

    // 1 (black) or 0 (white); outside the screen reads 0 and writes nothing.
    int pixel(int x, int y) const;
    void set_pixel(int x, int y, int colour);

    // Records that pixels in the inclusive rectangle may have changed.
    void mark_dirty(int x1, int y1, int x2, int y2);
    // The union of what changed since the last call, then forgets it.
    PixelRect take_dirty();
    // Counts every mark_dirty; a backend compares it to see whether to present.
    uint64_t generation() const { return generation_; }

private:
    int width_;
    int height_;
    int stride_;
    std::vector<uint8_t> bits_;
    PixelRect dirty_;
    uint64_t generation_ = 0;
};

void screen_init(int width, int height);
Framebuffer& screen();

}  // namespace host
