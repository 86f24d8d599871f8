/*
 * Keeps the single screen and one box around what has changed on it. Code that draws through
 * line() or set_pixel must call mark_dirty itself, and a display collects the box with take_dirty.
 * screen_init has to run before screen(); running it again destroys the old screen, so references
 * to that one become invalid.
 */
#include "host/vdi/framebuffer.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace host {

// Lines are rounded up to whole 16-bit words: width 17 gives (32 / 16) * 2 = 4 bytes.
Framebuffer::Framebuffer(int width, int height)
    : width_(width), height_(height), stride_(((width + 15) / 16) * 2) {
    if (width < 1 || height < 1)
        throw std::invalid_argument("screen size must be at least 1 x 1 pixels");
    bits_.assign(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_), 0);
    mark_dirty(0, 0, width_ - 1, height_ - 1);  // a new screen has never been shown
}

int Framebuffer::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return (line(y)[x >> 3] >> (7 - (x & 7))) & 1;
}

void Framebuffer::set_pixel(int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
    uint8_t& b = line(y)[x >> 3];
    b = colour ? static_cast<uint8_t>(b | bit) : static_cast<uint8_t>(b & ~bit);
}

void Framebuffer::mark_dirty(int x1, int y1, int x2, int y2) {
    // Counted before clipping, so a mark wholly off the screen still raises it.
    ++generation_;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, width_ - 1);
    y2 = std::min(y2, height_ - 1);
    if (x2 < x1 || y2 < y1) return;
    if (dirty_.empty()) {
        dirty_ = {x1, y1, x2, y2};
        return;
    }
    // One box holds everything: marks (0, 0, 1, 1) and (8, 8, 9, 9) become (0, 0, 9, 9), unchanged
    // pixels between them included.
    dirty_.x1 = std::min(dirty_.x1, x1);
    dirty_.y1 = std::min(dirty_.y1, y1);
    dirty_.x2 = std::max(dirty_.x2, x2);
    dirty_.y2 = std::max(dirty_.y2, y2);
}

PixelRect Framebuffer::take_dirty() {
    PixelRect r = dirty_;
    dirty_ = PixelRect{};
    return r;
}

namespace {
std::unique_ptr<Framebuffer>& the_screen() {
    static std::unique_ptr<Framebuffer> s;
    return s;
}
}  // namespace

void screen_init(int width, int height) {
    the_screen() = std::make_unique<Framebuffer>(width, height);
}

Framebuffer& screen() {
    std::unique_ptr<Framebuffer>& s = the_screen();
    if (!s) throw std::logic_error("host::screen() used before screen_init (or vdi_init)");
    return *s;
}

}  // namespace host
