// Inside the host's VDI: the workstation records and the bit-row machinery
// that text, lines, fills and raster copies share. Nothing outside host/vdi
// includes this.
//
// Every drawing operation comes down to one of the 16 raster logic modes
// applied to a run of destination bits: a writing mode with a colour (text,
// lines, fills, vrt_cpyfm) picks the logic mode that gives the same result
// on one plane, so one set of row loops serves them all.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gem/vdi.h"
#include "host/vdi/framebuffer.h"

namespace host::vdi {

// ---------------------------------------------------------------- workstations

struct Workstation {
    int16_t line_type = 1;
    int16_t line_width = 1;
    int16_t line_colour = 1;
    uint16_t line_udsty = 0xFFFF;
    int16_t fill_interior = FIS_HOLLOW;
    int16_t fill_style = 1;
    int16_t fill_colour = 1;
    int16_t fill_perimeter = 1;
    int16_t text_colour = 1;
    int16_t text_effects = 0;
    int16_t align_h = 0;
    int16_t align_v = 0;
    int16_t write_mode = MD_REPLACE;
    bool clip_on = false;
    PixelRect clip;  // inclusive, ordered; meaningful while clip_on
};

constexpr int16_t kPhysicalHandle = 1;
constexpr int kMaxLineWidth = 15;

// The open workstation of a handle, or nullptr.
Workstation* workstation(int16_t handle);

// Where an output on the screen may draw: the screen, cut to vs_clip when on.
PixelRect output_clip(const Workstation& ws);
PixelRect intersect(const PixelRect& a, const PixelRect& b);
// Two corners in any order as an ordered rectangle.
PixelRect ordered(int x1, int y1, int x2, int y2);

// A colour index as it is drawn on one plane: 0 white, every other valid
// index black; an index out of range falls back to 1.
int plane_colour(int16_t colour);

// The logic mode that gives, on one plane, writing mode `mode` with the
// foreground `fore` for set mask bits and the background 0 for clear ones.
int write_op(int16_t mode, int fore);

// ---------------------------------------------------------------- bit rows

// Out gets out_bytes bytes of the source line taken from bit first_bit on
// (which may be negative or run past the end; those bits read as 0).
void gather_bits(const uint8_t* src, int src_bytes, int first_bit, uint8_t* out, int out_bytes);

// Applies logic mode op to the n destination bytes dst[0..n) from src[0..n),
// changing only the bits of left_mask in the first byte and right_mask in
// the last (both apply when n is 1). src may equal dst.
void apply_row(int op, uint8_t* dst, const uint8_t* src, int n, uint8_t left_mask,
               uint8_t right_mask);

// Combines w pixels from bit sx of a source row into a destination line at
// pixel dx with logic mode op. Source and destination must not overlap.
void combine_span(int op, uint8_t* dst_line, int dx, int w, const uint8_t* src, int src_bytes,
                  int sx);

// Per-thread scratch rows that grow as needed; slot picks one of a few.
uint8_t* scratch(int slot, std::size_t bytes);

// What logic mode op makes of one pixel: the source's bit over the
// destination's (op's bits, most significant first: source 0 over 0, 0 over
// 1, 1 over 0, 1 over 1).
inline int op_pixel(int op, int src, int dst) { return (op >> (3 - 2 * src - dst)) & 1; }

inline uint8_t left_mask(int x) { return static_cast<uint8_t>(0xFFu >> (x & 7)); }
inline uint8_t right_mask(int x) { return static_cast<uint8_t>(0xFFu << (7 - (x & 7))); }

}  // namespace host::vdi
