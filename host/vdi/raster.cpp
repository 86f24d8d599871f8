// Raster operations: vro_cpyfm (16 logic modes between device-format
// forms), vrt_cpyfm (a one-plane source drawn with a writing mode and two
// colours) and vr_trnfm (standard <-> device format).
//
// Index
//   1. Forms          an MFDB as a block of lines with bounds
//   2. Clipping       source to its form, destination to its form and the clip
//   3. Copying        row order and in-row overlap
//   4. vro_cpyfm, vrt_cpyfm
//   5. vr_trnfm
#include <algorithm>
#include <cstring>
#include <vector>

#include "host/trace.h"
#include "host/vdi/internal.h"

namespace host::vdi {
namespace {

// ============================================================== 1. Forms

struct Form {
    uint8_t* base = nullptr;
    int w = 0;  // pixels of a line that belong to the form
    int h = 0;
    int stride = 0;  // bytes per line
    bool screen = false;
};

// The form an MFDB names, or false when it names nothing drawable. A memory
// form's width never reaches past its words per line.
bool form_of(const MFDB* m, Form& f) {
    if (!m) return false;
    if (!m->fd_addr) {
        Framebuffer& fb = host::screen();
        f = {fb.data(), fb.width(), fb.height(), fb.stride(), true};
        return true;
    }
    if (m->fd_w <= 0 || m->fd_h <= 0 || m->fd_wdwidth <= 0) return false;
    f.base = static_cast<uint8_t*>(m->fd_addr);
    f.w = std::min<int>(m->fd_w, m->fd_wdwidth * 16);
    f.h = m->fd_h;
    f.stride = m->fd_wdwidth * 2;
    f.screen = false;
    return true;
}

// ============================================================== 2. Clipping

struct Copy {
    int sx, sy, dx, dy, w, h;
};

// Cuts a copy of source rectangle src to destination top-left (dx, dy) so
// that it reads only inside the source form and writes only inside the
// destination form and, for the screen, the workstation's clip.
bool clip_copy(const PixelRect& src, int dx, int dy, const Form& s, const Form& d,
               const Workstation& ws, Copy& out) {
    const int ox = dx - src.x1;
    const int oy = dy - src.y1;
    PixelRect r = intersect(src, {0, 0, s.w - 1, s.h - 1});
    PixelRect t{r.x1 + ox, r.y1 + oy, r.x2 + ox, r.y2 + oy};
    t = intersect(t, {0, 0, d.w - 1, d.h - 1});
    if (d.screen) t = intersect(t, output_clip(ws));
    if (t.empty()) return false;
    out = {t.x1 - ox, t.y1 - oy, t.x1, t.y1, t.x2 - t.x1 + 1, t.y2 - t.y1 + 1};
    return true;
}

// ============================================================== 3. Copying

// Copies one line's run of w pixels. The source bits are all read before
// any destination byte is written, so the source and destination may be the
// same line, overlapping either way.
void copy_run(int op, const uint8_t* srow, int s_bytes, int sx, uint8_t* drow, int dx, int w) {
    const int first = dx >> 3;
    const int last = (dx + w - 1) >> 3;
    const int n = last - first + 1;
    const uint8_t lm = left_mask(dx);
    const uint8_t rm = right_mask(dx + w - 1);
    if (op == S_ONLY && (sx & 7) == (dx & 7)) {
        // Same bit phase: whole bytes move with memmove, the two edge bytes
        // are read first and merged afterwards.
        const uint8_t* s = srow + (sx >> 3);
        uint8_t* d = drow + first;
        if (n == 1) {
            const uint8_t m = static_cast<uint8_t>(lm & rm);
            d[0] = static_cast<uint8_t>((d[0] & ~m) | (s[0] & m));
            return;
        }
        const uint8_t a = s[0];
        const uint8_t b = s[n - 1];
        std::memmove(d + 1, s + 1, static_cast<std::size_t>(n - 2));
        d[0] = static_cast<uint8_t>((d[0] & ~lm) | (a & lm));
        d[n - 1] = static_cast<uint8_t>((d[n - 1] & ~rm) | (b & rm));
        return;
    }
    uint8_t* tmp = scratch(3, static_cast<std::size_t>(n));
    gather_bits(srow, s_bytes, sx - (dx & 7), tmp, n);
    apply_row(op, drow + first, tmp, n, lm, rm);
}

bool overlaps(const uint8_t* a, std::size_t an, const uint8_t* b, std::size_t bn) {
    return a < b + bn && b < a + an;
}

// Runs a clipped copy with logic mode op. On one form, lines go bottom-up
// when the destination lies lower, so each source line is read before it is
// overwritten; forms that overlap in memory any other way are copied from
// a snapshot of the source lines.
void run_copy(int op, Form s, const Form& d, const Copy& c) {
    const std::size_t s_len = static_cast<std::size_t>(c.h) * s.stride;
    const std::size_t d_len = static_cast<std::size_t>(c.h) * d.stride;
    const uint8_t* s_first = s.base + static_cast<std::size_t>(c.sy) * s.stride;
    uint8_t* d_first = d.base + static_cast<std::size_t>(c.dy) * d.stride;
    const bool same_form = s.base == d.base && s.stride == d.stride;
    std::vector<uint8_t> snapshot;
    int sy = c.sy;
    if (!same_form && overlaps(s_first, s_len, d_first, d_len)) {
        snapshot.assign(s_first, s_first + s_len);
        s.base = snapshot.data();
        sy = 0;
    }
    const bool upward = !same_form || c.dy <= c.sy;
    for (int i = 0; i < c.h; ++i) {
        const int k = upward ? i : c.h - 1 - i;
        const uint8_t* srow = s.base + static_cast<std::size_t>(sy + k) * s.stride;
        uint8_t* drow = d.base + static_cast<std::size_t>(c.dy + k) * d.stride;
        copy_run(op, srow, s.stride, c.sx, drow, c.dx, c.w);
    }
}

// One shared path for both copies: forms, clip, copy, dirty region.
void copy_forms(int16_t handle, int op, const int16_t* pxy, const MFDB* source,
                const MFDB* destination) {
    Workstation* ws = workstation(handle);
    if (!ws || !pxy || op < 0 || op > 15) return;
    Form s, d;
    if (!form_of(source, s) || !form_of(destination, d)) return;
    const PixelRect src = ordered(pxy[0], pxy[1], pxy[2], pxy[3]);
    const int dx = std::min(pxy[4], pxy[6]);
    const int dy = std::min(pxy[5], pxy[7]);
    Copy c;
    if (!clip_copy(src, dx, dy, s, d, *ws, c)) return;
    run_copy(op, s, d, c);
    if (d.screen) host::screen().mark_dirty(c.dx, c.dy, c.dx + c.w - 1, c.dy + c.h - 1);
}

void trace_copy(const char* name, int16_t handle, int16_t mode, const int16_t* pxy,
                const MFDB* source, const MFDB* destination) {
    // The last two words say whether each form is in memory (1) or the screen (0).
    auto mem = [](const MFDB* m) -> int64_t { return m && m->fd_addr ? 1 : 0; };
    if (pxy)
        host::trace_call(name, {handle, mode, pxy[0], pxy[1], pxy[2], pxy[3], pxy[4], pxy[5],
                                pxy[6], pxy[7], mem(source), mem(destination)});
    else
        host::trace_call(name, {handle, mode});
}

}  // namespace
}  // namespace host::vdi

// ============================================================== 4. vro_cpyfm, vrt_cpyfm

void vro_cpyfm(int16_t handle, int16_t mode, const int16_t* pxy, const MFDB* source,
               const MFDB* destination) {
    if (host::trace_on())
        host::vdi::trace_copy("vro_cpyfm", handle, mode, pxy, source, destination);
    host::vdi::copy_forms(handle, mode, pxy, source, destination);
}

void vrt_cpyfm(int16_t handle, int16_t mode, const int16_t* pxy, const MFDB* source,
               const MFDB* destination, const int16_t* colours) {
    if (host::trace_on())
        host::vdi::trace_copy("vrt_cpyfm", handle, mode, pxy, source, destination);
    if (source && source->fd_addr && source->fd_nplanes > 1) return;  // one plane only
    const int set = host::vdi::plane_colour(colours ? colours[0] : int16_t{1});
    const int clear = host::vdi::plane_colour(colours ? colours[1] : int16_t{0});
    int op;
    switch (mode) {
        case MD_TRANS: op = set ? S_OR_D : NOTS_AND_D; break;
        case MD_XOR: op = S_XOR_D; break;
        case MD_ERASE: op = clear ? NOTS_OR_D : S_AND_D; break;  // clear bits drawn, set ones kept
        default: op = (set ? S_ONLY : 0) | (clear ? NOT_S : 0); break;
    }
    host::vdi::copy_forms(handle, op, pxy, source, destination);
}

// ============================================================== 5. vr_trnfm

void vr_trnfm(int16_t handle, const MFDB* source, MFDB* destination) {
    if (host::trace_on()) {
        if (source)
            host::trace_call("vr_trnfm", {handle, source->fd_w, source->fd_h, source->fd_wdwidth,
                                          source->fd_stand});
        else
            host::trace_call("vr_trnfm", {handle});
    }
    if (!source || !destination || !source->fd_addr || !destination->fd_addr) return;
    if (source->fd_wdwidth <= 0 || source->fd_h <= 0) return;
    const int16_t flipped = source->fd_stand ? 0 : 1;
    const int planes = std::max<int>(1, source->fd_nplanes);
    const std::size_t bytes =
        static_cast<std::size_t>(source->fd_wdwidth) * source->fd_h * planes * 2;
    const auto* s = static_cast<const uint8_t*>(source->fd_addr);
    auto* d = static_cast<uint8_t*>(destination->fd_addr);
    std::vector<uint8_t> copy;
    if (s != d && host::vdi::overlaps(s, bytes, d, bytes)) {
        copy.assign(s, s + bytes);
        s = copy.data();
    }
    // One plane on this screen: standard and device format differ only in
    // the order of the two bytes of each word.
    for (std::size_t i = 0; i < bytes; i += 2) {
        const uint8_t a = s[i];
        const uint8_t b = s[i + 1];
        d[i] = b;
        d[i + 1] = a;
    }
    destination->fd_stand = flipped;
}
