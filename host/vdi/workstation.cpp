// Workstations and their attributes: the physical screen workstation (handle
// 1, the AES's), the virtual ones opened over it (2, 3, ...), the attribute
// calls with GEM's fall-backs for values out of range, clipping, and the
// start-up of the screen.
//
// Every call is recorded (host/trace.h) as "name handle args...", checked
// with trace_on() first so that recording costs nothing while it is off.
//
// Index
//   1. Workstation table
//   2. Opening and closing
//   3. Attributes
//   4. Clipping
#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

#include "gem/vdi.h"
#include "host/host.h"
#include "host/trace.h"
#include "host/vdi/internal.h"
#include "host/vdi/vdi_host.h"

namespace host {
namespace vdi {

// ============================================================== 1. Workstation table

namespace {

constexpr int kMaxHandles = 64;  // handle 0 is never given out, 1 is the physical one

struct Table {
    std::array<bool, kMaxHandles> open{};
    std::array<Workstation, kMaxHandles> ws{};
};

Table& table() {
    static Table t;
    return t;
}

}  // namespace

Workstation* workstation(int16_t handle) {
    Table& t = table();
    if (handle < 1 || handle >= kMaxHandles || !t.open[handle]) return nullptr;
    return &t.ws[handle];
}

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    return {std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
}

PixelRect ordered(int x1, int y1, int x2, int y2) {
    return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

PixelRect output_clip(const Workstation& ws) {
    const Framebuffer& fb = screen();
    PixelRect all{0, 0, fb.width() - 1, fb.height() - 1};
    return ws.clip_on ? intersect(all, ws.clip) : all;
}

namespace {

int16_t colour_or_default(int16_t c) { return (c == 0 || c == 1) ? c : 1; }
int16_t line_type_or_default(int16_t t) { return (t >= 1 && t <= 7) ? t : 1; }
int16_t interior_or_default(int16_t i) {
    return (i >= FIS_HOLLOW && i <= FIS_USER) ? i : FIS_HOLLOW;
}
int16_t mode_or_default(int16_t m) { return (m >= MD_REPLACE && m <= MD_ERASE) ? m : MD_REPLACE; }

// The style index is checked against the interior it is used with when the
// fill is drawn; here only the widest range (24 patterns) applies.
int16_t style_or_default(int16_t s) { return (s >= 1 && s <= 24) ? s : 1; }

Workstation fresh(const int16_t* work_in) {
    Workstation w;
    if (work_in) {
        w.line_type = line_type_or_default(work_in[1]);
        w.line_colour = colour_or_default(work_in[2]);
        w.text_colour = colour_or_default(work_in[6]);
        w.fill_interior = interior_or_default(work_in[7]);
        w.fill_style = style_or_default(work_in[8]);
        w.fill_colour = colour_or_default(work_in[9]);
    }
    return w;
}

void fill_work_out(int16_t* out) {
    if (!out) return;
    const Framebuffer& fb = screen();
    const SystemFont& font = system_font();
    std::fill(out, out + 57, int16_t{0});
    out[0] = static_cast<int16_t>(fb.width() - 1);
    out[1] = static_cast<int16_t>(fb.height() - 1);
    out[2] = 0;    // exact scaling possible
    out[3] = 280;  // pixel width, micrometres (a 14-inch screen at 640 pixels)
    out[4] = 280;  // pixel height
    out[5] = 1;    // character heights: the system font only
    out[6] = 7;    // line types
    out[7] = 0;    // line widths: continuous (odd widths)
    out[8] = 6;    // marker types
    out[9] = 8;    // marker sizes
    out[10] = 1;   // faces
    out[11] = 24;  // patterns
    out[12] = 12;  // hatch styles
    out[13] = 2;   // colours shown at once
    out[14] = 0;   // generalized drawing primitives
    for (int i = 15; i <= 34; ++i) out[i] = -1;  // none listed
    out[35] = 0;                                 // no colour
    out[36] = 0;                                 // no text rotation
    out[37] = 0;                                 // no fill area (polygons)
    out[38] = 0;                                 // no cell array
    out[39] = 2;                                 // palette: monochrome
    out[40] = 1;                                 // locators (the mouse)
    out[41] = 1;                                 // valuators
    out[42] = 1;                                 // choice devices
    out[43] = 1;                                 // string devices (the keyboard)
    out[44] = 2;                                 // input and output
    const int16_t char_w = static_cast<int16_t>(font.cell_w);
    const int16_t char_h = static_cast<int16_t>(font.ascent);
    out[45] = char_w;  // min char width
    out[46] = char_h;  // min char height
    out[47] = char_w;  // max char width
    out[48] = char_h;  // max char height, baseline to top
    out[49] = 1;       // min line width
    out[50] = 0;
    out[51] = kMaxLineWidth;
    out[52] = 0;
    out[53] = 8;  // marker sizes
    out[54] = 8;
    out[55] = 64;
    out[56] = 64;
}

void reset_table() {
    Table& t = table();
    t.open.fill(false);
    t.ws.fill(Workstation{});
}

}  // namespace
}  // namespace vdi

// ============================================================== 2. Opening and closing

void vdi_init(const Config& config) {
    // Pixel coordinates travel as signed 16-bit words; keep well inside them.
    if (config.width < 16 || config.height < 16 || config.width > 8192 || config.height > 8192)
        throw std::invalid_argument("screen size " + std::to_string(config.width) + " x " +
                                    std::to_string(config.height) +
                                    " is out of range (16 to 8192 pixels each way)");
    screen_init(config.width, config.height);
    vdi::reset_table();
    // The physical workstation exists as long as the screen does, as under
    // GEM, where it is open before any application runs.
    vdi::table().open[vdi::kPhysicalHandle] = true;
}

int16_t vdi_open_physical() {
    vdi::Table& t = vdi::table();
    screen();  // the screen must exist
    if (!t.open[vdi::kPhysicalHandle]) {
        t.open[vdi::kPhysicalHandle] = true;
        t.ws[vdi::kPhysicalHandle] = vdi::Workstation{};
    }
    if (trace_on()) trace_call("vdi_open_physical", {vdi::kPhysicalHandle});
    return vdi::kPhysicalHandle;
}

int vdi_text_top(int16_t handle, int y) {
    const vdi::Workstation* ws = vdi::workstation(handle);
    const SystemFont& f = system_font();
    int v = ws ? ws->align_v : 0;
    switch (v) {
        case 1: return y - (f.ascent - 1) + f.ascent / 2;  // half line
        case 2: return y;                                  // ascent line: the cell top
        case 3:                                            // bottom
        case 4: return y - (f.cell_h - 1);                 // descent line
        case 5: return y;                                  // top
        default: return y - (f.ascent - 1);                // baseline
    }
}

}  // namespace host

using host::vdi::Workstation;
using host::vdi::workstation;

void v_opnvwk(int16_t* work_in, int16_t* handle, int16_t* work_out) {
    if (!handle) return;
    const int16_t physical = *handle;
    host::vdi::Table& t = host::vdi::table();
    int16_t got = 0;
    if (physical == host::vdi::kPhysicalHandle && t.open[host::vdi::kPhysicalHandle]) {
        for (int h = 2; h < host::vdi::kMaxHandles; ++h) {
            if (!t.open[h]) {
                got = static_cast<int16_t>(h);
                break;
            }
        }
    }
    if (got) {
        t.open[got] = true;
        t.ws[got] = host::vdi::fresh(work_in);
        host::vdi::fill_work_out(work_out);
    }
    *handle = got;
    if (host::trace_on()) host::trace_call("v_opnvwk", {physical, got});
}

void v_clsvwk(int16_t handle) {
    if (host::trace_on()) host::trace_call("v_clsvwk", {handle});
    host::vdi::Table& t = host::vdi::table();
    if (handle >= 2 && handle < host::vdi::kMaxHandles) t.open[handle] = false;
}

// ============================================================== 3. Attributes

int16_t vst_height(int16_t handle, int16_t height, int16_t* char_w, int16_t* char_h,
                   int16_t* cell_w, int16_t* cell_h) {
    if (host::trace_on()) host::trace_call("vst_height", {handle, height});
    const host::SystemFont& f = host::system_font();
    const bool ok = workstation(handle) != nullptr;
    // One size: the system font answers every request, smaller ones too, as
    // the smallest size there is.
    auto put = [&](int16_t* p, int v) {
        if (p) *p = ok ? static_cast<int16_t>(v) : int16_t{0};
    };
    put(char_w, f.cell_w);
    put(char_h, f.ascent);
    put(cell_w, f.cell_w);
    put(cell_h, f.cell_h);
    return ok ? static_cast<int16_t>(f.ascent) : int16_t{0};
}

int16_t vst_alignment(int16_t handle, int16_t horizontal, int16_t vertical, int16_t* h_out,
                      int16_t* v_out) {
    if (host::trace_on()) host::trace_call("vst_alignment", {handle, horizontal, vertical});
    Workstation* ws = workstation(handle);
    int16_t h = (horizontal >= 0 && horizontal <= 2) ? horizontal : 0;
    int16_t v = (vertical >= 0 && vertical <= 5) ? vertical : 0;
    if (ws) {
        ws->align_h = h;
        ws->align_v = v;
    }
    if (h_out) *h_out = h;
    if (v_out) *v_out = v;
    return h;
}

namespace {

// A setter: stores the value after its fall-back and returns what was set.
template <typename Fallback>
int16_t set_attr(const char* name, int16_t handle, int16_t value, int16_t Workstation::*field,
                 Fallback fallback) {
    if (host::trace_on()) host::trace_call(name, {handle, value});
    int16_t v = fallback(value);
    if (Workstation* ws = workstation(handle)) ws->*field = v;
    return v;
}

}  // namespace

int16_t vst_color(int16_t handle, int16_t colour) {
    return set_attr("vst_color", handle, colour, &Workstation::text_colour,
                    host::vdi::colour_or_default);
}

int16_t vst_effects(int16_t handle, int16_t effects) {
    return set_attr("vst_effects", handle, effects, &Workstation::text_effects,
                    [](int16_t e) { return static_cast<int16_t>(e & 0x3F); });
}

int16_t vsl_type(int16_t handle, int16_t style) {
    return set_attr("vsl_type", handle, style, &Workstation::line_type,
                    host::vdi::line_type_or_default);
}

int16_t vsl_width(int16_t handle, int16_t width) {
    // Odd widths only: the nearest one not larger, at least 1, at most the widest.
    return set_attr("vsl_width", handle, width, &Workstation::line_width, [](int16_t w) {
        int v = std::clamp<int>(w, 1, host::vdi::kMaxLineWidth);
        if (v % 2 == 0) --v;
        return static_cast<int16_t>(v);
    });
}

int16_t vsl_color(int16_t handle, int16_t colour) {
    return set_attr("vsl_color", handle, colour, &Workstation::line_colour,
                    host::vdi::colour_or_default);
}

void vsl_udsty(int16_t handle, uint16_t pattern) {
    if (host::trace_on()) host::trace_call("vsl_udsty", {handle, pattern});
    if (Workstation* ws = workstation(handle)) ws->line_udsty = pattern;
}

int16_t vsf_interior(int16_t handle, int16_t style) {
    return set_attr("vsf_interior", handle, style, &Workstation::fill_interior,
                    host::vdi::interior_or_default);
}

int16_t vsf_style(int16_t handle, int16_t index) {
    return set_attr("vsf_style", handle, index, &Workstation::fill_style,
                    host::vdi::style_or_default);
}

int16_t vsf_color(int16_t handle, int16_t colour) {
    return set_attr("vsf_color", handle, colour, &Workstation::fill_colour,
                    host::vdi::colour_or_default);
}

int16_t vsf_perimeter(int16_t handle, int16_t on) {
    return set_attr("vsf_perimeter", handle, on, &Workstation::fill_perimeter,
                    [](int16_t v) { return static_cast<int16_t>(v != 0); });
}

int16_t vswr_mode(int16_t handle, int16_t mode) {
    return set_attr("vswr_mode", handle, mode, &Workstation::write_mode,
                    host::vdi::mode_or_default);
}

// ============================================================== 4. Clipping

void vs_clip(int16_t handle, int16_t on, const int16_t* pxy) {
    if (host::trace_on()) {
        if (pxy)
            host::trace_call("vs_clip", {handle, on, pxy[0], pxy[1], pxy[2], pxy[3]});
        else
            host::trace_call("vs_clip", {handle, on});
    }
    Workstation* ws = workstation(handle);
    if (!ws) return;
    if (on && pxy) {
        ws->clip_on = true;
        ws->clip = host::vdi::ordered(pxy[0], pxy[1], pxy[2], pxy[3]);
    } else {
        ws->clip_on = false;
    }
}
