// v_pline: polylines with line types, odd widths and writing modes.
//
// Each segment is stepped pixel by pixel along its major axis; the line
// type's 16-bit pattern advances one bit per step (most significant bit
// first) and carries on from segment to segment. A joint is drawn once, by
// the segment that ends there, so XOR polylines leave no holes. Wider lines
// put a run of `width` pixels across the major axis at every step.
#include <algorithm>
#include <cstdlib>

#include "host/trace.h"
#include "host/vdi/internal.h"

namespace host::vdi {
namespace {

constexpr uint16_t kLineTypes[7] = {0xFFFF, 0xFFF0, 0xE0E0, 0xFE38, 0xFF00, 0xF198, 0xFFFF};

struct Pen {
    Framebuffer& fb;
    PixelRect clip;
    int op;
    int half;  // pixels on each side of the centre for wide lines
    uint16_t pattern;
    unsigned step = 0;
    PixelRect drawn{};

    void put(int x, int y, int bit) {
        if (x < clip.x1 || x > clip.x2 || y < clip.y1 || y > clip.y2) return;
        int d = fb.pixel(x, y);
        fb.set_pixel(x, y, op_pixel(op, bit, d));
        if (drawn.empty()) {
            drawn = {x, y, x, y};
        } else {
            drawn.x1 = std::min(drawn.x1, x);
            drawn.y1 = std::min(drawn.y1, y);
            drawn.x2 = std::max(drawn.x2, x);
            drawn.y2 = std::max(drawn.y2, y);
        }
    }

    void dot(int x, int y, bool x_major) {
        int bit = (pattern >> (15 - (step & 15))) & 1;
        ++step;
        for (int k = -half; k <= half; ++k) {
            if (x_major)
                put(x, y + k, bit);
            else
                put(x + k, y, bit);
        }
    }

    void segment(int x0, int y0, int x1, int y1, bool skip_first) {
        const int dx = std::abs(x1 - x0);
        const int dy = std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1;
        const int sy = y0 < y1 ? 1 : -1;
        const bool x_major = dx >= dy;
        int err = (x_major ? dx : dy) / 2;
        int x = x0;
        int y = y0;
        const int steps = x_major ? dx : dy;
        for (int i = 0; i <= steps; ++i) {
            if (i > 0 || !skip_first) dot(x, y, x_major);
            if (x_major) {
                x += sx;
                err -= dy;
                if (err < 0) {
                    y += sy;
                    err += dx;
                }
            } else {
                y += sy;
                err -= dx;
                if (err < 0) {
                    x += sx;
                    err += dy;
                }
            }
        }
    }
};

// A solid vertical segment one pixel wide, drawn whole (a cursor bar, a
// frame's side): the same pixels the pen would put, a byte per row.
void vertical_bar(Framebuffer& fb, const PixelRect& clip, int op, int x, int y0, int y1) {
    if (x < clip.x1 || x > clip.x2) return;
    const int top = std::max(std::min(y0, y1), clip.y1);
    const int bottom = std::min(std::max(y0, y1), clip.y2);
    if (top > bottom) return;
    const auto bit = static_cast<uint8_t>(0x80u >> (x & 7));
    // What a set pattern bit does to a clear and to a set pixel.
    const bool on_clear = op_pixel(op, 1, 0);
    const bool on_set = op_pixel(op, 1, 1);
    for (int y = top; y <= bottom; ++y) {
        uint8_t& b = fb.line(y)[x >> 3];
        const bool now = (b & bit) ? on_set : on_clear;
        b = now ? static_cast<uint8_t>(b | bit) : static_cast<uint8_t>(b & ~bit);
    }
    fb.mark_dirty(x, top, x, bottom);
}

}  // namespace
}  // namespace host::vdi

void v_pline(int16_t handle, int16_t count, const int16_t* pxy) {
    if (host::trace_on()) {
        // One line per call: the first points (all of them for up to four).
        auto p = [&](int i) -> int64_t { return pxy && i < 2 * count ? pxy[i] : 0; };
        if (count <= 1 || !pxy)
            host::trace_call("v_pline", {handle, count});
        else if (count == 2)
            host::trace_call("v_pline", {handle, count, p(0), p(1), p(2), p(3)});
        else if (count == 3)
            host::trace_call("v_pline", {handle, count, p(0), p(1), p(2), p(3), p(4), p(5)});
        else
            host::trace_call("v_pline",
                             {handle, count, p(0), p(1), p(2), p(3), p(4), p(5), p(6), p(7)});
    }
    host::vdi::Workstation* ws = host::vdi::workstation(handle);
    if (!ws || !pxy || count < 2) return;
    const host::PixelRect clip = host::vdi::output_clip(*ws);
    if (clip.empty()) return;
    const uint16_t pattern =
        ws->line_type == 7 ? ws->line_udsty : host::vdi::kLineTypes[ws->line_type - 1];
    const int op = host::vdi::write_op(ws->write_mode, host::vdi::plane_colour(ws->line_colour));
    const int half = (ws->line_width - 1) / 2;
    if (count == 2 && pxy[0] == pxy[2] && half == 0 && pattern == 0xFFFF) {
        host::vdi::vertical_bar(host::screen(), clip, op, pxy[0], pxy[1], pxy[3]);
        return;
    }
    host::vdi::Pen pen{host::screen(), clip, op, half, pattern};
    for (int i = 1; i < count; ++i)
        pen.segment(pxy[2 * i - 2], pxy[2 * i - 1], pxy[2 * i], pxy[2 * i + 1], i > 1);
    if (!pen.drawn.empty())
        pen.fb.mark_dirty(pen.drawn.x1, pen.drawn.y1, pen.drawn.x2, pen.drawn.y2);
}
