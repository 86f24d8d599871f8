// GEM VDI: drawing on the screen workstation.
//
// A virtual workstation keeps its own attributes (line, fill, text, writing
// mode, clip rectangle) over the one shared screen. Coordinates are raster
// pixels, origin top left; rectangles are passed as two inclusive corners
// x1, y1, x2, y2. Colour 0 is white (background), 1 black. The host's VDI
// (host/vdi) defines them all on its framebuffer.
//
//   v_opnvwk      open a virtual workstation over the physical one
//   vst_height    choose the text height; returns character and cell sizes
//   v_gtext       text with its left end and baseline at (x, y)
//   v_pline       polyline
//   vr_recfl      filled rectangle, no perimeter
//   vro_cpyfm     raster copy with one of 16 logic modes
//   vr_trnfm      standard <-> device raster format
//   vs_clip       clip every output to a rectangle, or not
//   vsl_*, vsf_*, vst_*, vswr_mode   attributes
#pragma once

#include <cstdint>

struct MFDB {
    void* fd_addr;       // nullptr names the screen; other fields are then ignored
    int16_t fd_w;        // pixels
    int16_t fd_h;        // lines
    int16_t fd_wdwidth;  // 16-bit words per line
    int16_t fd_stand;    // 1 standard format, 0 device format
    int16_t fd_nplanes;
    int16_t fd_r1;
    int16_t fd_r2;
    int16_t fd_r3;
};

// Writing modes
constexpr int16_t MD_REPLACE = 1;
constexpr int16_t MD_TRANS = 2;
constexpr int16_t MD_XOR = 3;
constexpr int16_t MD_ERASE = 4;

// Raster copy logic modes
constexpr int16_t ALL_WHITE = 0;
constexpr int16_t S_AND_D = 1;
constexpr int16_t S_AND_NOTD = 2;
constexpr int16_t S_ONLY = 3;
constexpr int16_t NOTS_AND_D = 4;
constexpr int16_t D_ONLY = 5;
constexpr int16_t S_XOR_D = 6;
constexpr int16_t S_OR_D = 7;
constexpr int16_t NOT_SORD = 8;
constexpr int16_t NOT_SXORD = 9;
constexpr int16_t D_INVERT = 10;
constexpr int16_t S_OR_NOTD = 11;
constexpr int16_t NOT_S = 12;
constexpr int16_t NOTS_OR_D = 13;
constexpr int16_t NOT_SANDD = 14;
constexpr int16_t ALL_BLACK = 15;

// Fill interiors
constexpr int16_t FIS_HOLLOW = 0;
constexpr int16_t FIS_SOLID = 1;
constexpr int16_t FIS_PATTERN = 2;
constexpr int16_t FIS_HATCH = 3;
constexpr int16_t FIS_USER = 4;

// Opens a virtual workstation. handle: in the physical handle, out the new
// virtual handle (0 on failure). work_in has 11 words, work_out 57.
void v_opnvwk(int16_t* work_in, int16_t* handle, int16_t* work_out);
void v_clsvwk(int16_t handle);

// Chooses the largest text height not above height (baseline to top);
// returns the height chosen and the character and cell sizes.
int16_t vst_height(int16_t handle, int16_t height, int16_t* char_w, int16_t* char_h,
                   int16_t* cell_w, int16_t* cell_h);
// Text alignment: horizontal 0 left, 1 centre, 2 right; vertical 0
// baseline, 5 top. Returns the horizontal alignment set.
int16_t vst_alignment(int16_t handle, int16_t horizontal, int16_t vertical, int16_t* h_out,
                      int16_t* v_out);
int16_t vst_color(int16_t handle, int16_t colour);
int16_t vst_effects(int16_t handle, int16_t effects);
// Draws the bytes of text (codes 0..255) from (x, y), y being the baseline
// with the default alignment.
void v_gtext(int16_t handle, int16_t x, int16_t y, const char* text);

// Polyline through count points (pxy holds 2 * count words).
void v_pline(int16_t handle, int16_t count, const int16_t* pxy);
int16_t vsl_type(int16_t handle, int16_t style);
int16_t vsl_width(int16_t handle, int16_t width);
int16_t vsl_color(int16_t handle, int16_t colour);
void vsl_udsty(int16_t handle, uint16_t pattern);

// Filled rectangle between two corners (pxy: 4 words), no perimeter.
void vr_recfl(int16_t handle, const int16_t* pxy);
int16_t vsf_interior(int16_t handle, int16_t style);
int16_t vsf_style(int16_t handle, int16_t index);
int16_t vsf_color(int16_t handle, int16_t colour);
int16_t vsf_perimeter(int16_t handle, int16_t on);

// Writing mode for text, lines and fills; returns the mode set.
int16_t vswr_mode(int16_t handle, int16_t mode);

// Copies the source corners (pxy[0..3]) to the destination corners
// (pxy[4..7]) with a logic mode; both forms in device format. Overlapping
// copies on one form are correct in every direction.
void vro_cpyfm(int16_t handle, int16_t mode, const int16_t* pxy, const MFDB* source,
               const MFDB* destination);
// One-plane source drawn with a writing mode: colours[0] for set bits,
// colours[1] for clear bits.
void vrt_cpyfm(int16_t handle, int16_t mode, const int16_t* pxy, const MFDB* source,
               const MFDB* destination, const int16_t* colours);
// Converts between standard (fd_stand 1) and device format; source and
// destination may name the same image.
void vr_trnfm(int16_t handle, const MFDB* source, MFDB* destination);

// Clips every output to the corners pxy when on is non-zero; off otherwise.
void vs_clip(int16_t handle, int16_t on, const int16_t* pxy);
