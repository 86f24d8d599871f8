// GEM AES: the application environment services an accessory calls.
//
// Events, windows and their rectangle lists, the menu bar and the desk menu,
// object trees, forms and alerts, the file selector, the pointer and the
// resource file. Names, argument orders and constant values are GEM's own;
// words are signed 16-bit as in GEM, pointer-sized where GEM kept a 32-bit
// address (see OBJECT::ob_spec). The host's GEM (host/aes) defines them all.
//
//   appl_init      register the application; returns its id
//   evnt_mesag     wait for one message into an 8-word buffer
//   evnt_multi     wait for any of keyboard, button, mouse rectangles,
//                  message, timer; returns the events that happened
//   menu_bar       show (1) or hide (0) a menu tree as the menu bar
//   menu_tnormal   show a menu title normal (1) or highlighted (0)
//   menu_register  add an accessory name to the desk menu; returns its id
//   objc_draw      draw a tree from an object, to a depth, clipped
//   objc_offset    screen position of an object
//   objc_find      object under a point, or -1
//   form_do        run a drawn dialog until an exit object; returns it
//                  (bit 15 set on a double click)
//   form_dial      reserve, grow, shrink and release a dialog's area
//   form_alert     show an alert string; returns the button chosen (1..3)
//   form_center    centre a tree on the screen; returns its rectangle
//   fsel_input     the file selector; returns 0 when it could not run
//   graf_*         sizes of the system font, pointer shape, pointer state,
//                  the grow and shrink boxes
//   wind_*         create, open, close, delete, query, set, lock, calculate
//   rsrc_*         load the resource file and fetch its trees and strings
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Object trees

// ob_spec is pointer-sized: the resource file keeps 32-bit offsets and
// rsrc_load turns them into host pointers. Inline specs (G_BOX, G_IBOX,
// G_BOXCHAR) keep their 32-bit value in the low bits.
struct OBJECT {
    int16_t ob_next;
    int16_t ob_head;
    int16_t ob_tail;
    uint16_t ob_type;  // low byte GEM type, high byte free (extended type)
    uint16_t ob_flags;
    uint16_t ob_state;
    intptr_t ob_spec;
    int16_t ob_x;
    int16_t ob_y;
    int16_t ob_width;
    int16_t ob_height;
};

struct TEDINFO {
    char* te_ptext;
    char* te_ptmplt;
    char* te_pvalid;
    int16_t te_font;
    int16_t te_junk1;
    int16_t te_just;
    int16_t te_color;
    int16_t te_junk2;
    int16_t te_thickness;
    int16_t te_txtlen;
    int16_t te_tmplen;
};

struct ICONBLK {
    int16_t* ib_pmask;
    int16_t* ib_pdata;
    char* ib_ptext;
    int16_t ib_char;
    int16_t ib_xchar;
    int16_t ib_ychar;
    int16_t ib_xicon;
    int16_t ib_yicon;
    int16_t ib_wicon;
    int16_t ib_hicon;
    int16_t ib_xtext;
    int16_t ib_ytext;
    int16_t ib_wtext;
    int16_t ib_htext;
};

struct BITBLK {
    int16_t* bi_pdata;  // image bits, one plane
    int16_t bi_wb;      // bytes per line, even
    int16_t bi_hl;      // lines
    int16_t bi_x;
    int16_t bi_y;
    int16_t bi_color;
};

// Object types (low byte of ob_type)
constexpr uint16_t G_BOX = 20;
constexpr uint16_t G_TEXT = 21;
constexpr uint16_t G_BOXTEXT = 22;
constexpr uint16_t G_IMAGE = 23;
constexpr uint16_t G_USERDEF = 24;
constexpr uint16_t G_IBOX = 25;
constexpr uint16_t G_BUTTON = 26;
constexpr uint16_t G_BOXCHAR = 27;
constexpr uint16_t G_STRING = 28;
constexpr uint16_t G_FTEXT = 29;
constexpr uint16_t G_FBOXTEXT = 30;
constexpr uint16_t G_ICON = 31;
constexpr uint16_t G_TITLE = 32;

// ob_flags
constexpr uint16_t NONE = 0x0000;
constexpr uint16_t SELECTABLE = 0x0001;
constexpr uint16_t DEFAULT = 0x0002;
constexpr uint16_t EXIT = 0x0004;
constexpr uint16_t EDITABLE = 0x0008;
constexpr uint16_t RBUTTON = 0x0010;
constexpr uint16_t LASTOB = 0x0020;
constexpr uint16_t TOUCHEXIT = 0x0040;
constexpr uint16_t HIDETREE = 0x0080;
constexpr uint16_t INDIRECT = 0x0100;

// ob_state
constexpr uint16_t NORMAL = 0x0000;
constexpr uint16_t SELECTED = 0x0001;
constexpr uint16_t CROSSED = 0x0002;
constexpr uint16_t CHECKED = 0x0004;
constexpr uint16_t DISABLED = 0x0008;
constexpr uint16_t OUTLINED = 0x0010;
constexpr uint16_t SHADOWED = 0x0020;

constexpr int16_t NIL = -1;
constexpr int16_t ROOT = 0;
constexpr int16_t MAX_DEPTH = 8;

// ---------------------------------------------------------------------------
// Messages (word 0 of the 8-word buffer)

constexpr int16_t MN_SELECTED = 10;
constexpr int16_t WM_REDRAW = 20;
constexpr int16_t WM_TOPPED = 21;
constexpr int16_t WM_CLOSED = 22;
constexpr int16_t WM_FULLED = 23;
constexpr int16_t WM_ARROWED = 24;
constexpr int16_t WM_HSLID = 25;
constexpr int16_t WM_VSLID = 26;
constexpr int16_t WM_SIZED = 27;
constexpr int16_t WM_MOVED = 28;
constexpr int16_t AC_OPEN = 40;
constexpr int16_t AC_CLOSE = 41;

// WM_ARROWED actions (word 4)
constexpr int16_t WA_UPPAGE = 0;
constexpr int16_t WA_DNPAGE = 1;
constexpr int16_t WA_UPLINE = 2;
constexpr int16_t WA_DNLINE = 3;
constexpr int16_t WA_LFPAGE = 4;
constexpr int16_t WA_RTPAGE = 5;
constexpr int16_t WA_LFLINE = 6;
constexpr int16_t WA_RTLINE = 7;

// ---------------------------------------------------------------------------
// Events

constexpr uint16_t MU_KEYBD = 0x0001;
constexpr uint16_t MU_BUTTON = 0x0002;
constexpr uint16_t MU_M1 = 0x0004;
constexpr uint16_t MU_M2 = 0x0008;
constexpr uint16_t MU_MESAG = 0x0010;
constexpr uint16_t MU_TIMER = 0x0020;

// Keyboard state bits
constexpr uint16_t K_RSHIFT = 0x01;
constexpr uint16_t K_LSHIFT = 0x02;
constexpr uint16_t K_CTRL = 0x04;
constexpr uint16_t K_ALT = 0x08;

int16_t appl_init();
int16_t appl_exit();

// Waits for one message; always returns 1.
int16_t evnt_mesag(int16_t* msg_buffer);

// Waits for the events in flags. Returns the events that occurred; the
// outputs receive the mouse position and buttons, the keyboard state, the
// key word (scan code high, character low) and the click count.
int16_t evnt_multi(uint16_t flags, int16_t clicks, int16_t button_mask, int16_t button_state,
                   int16_t m1_flag, int16_t m1_x, int16_t m1_y, int16_t m1_w, int16_t m1_h,
                   int16_t m2_flag, int16_t m2_x, int16_t m2_y, int16_t m2_w, int16_t m2_h,
                   int16_t* msg_buffer, uint16_t timer_low, uint16_t timer_high, int16_t* mouse_x,
                   int16_t* mouse_y, int16_t* button, int16_t* kstate, int16_t* key,
                   int16_t* clicks_out);

// Waits at least the given number of milliseconds; returns 1.
int16_t evnt_timer(uint16_t low, uint16_t high);

// ---------------------------------------------------------------------------
// Menus

// Shows (show 1) or removes (show 0) a menu tree as the menu bar; returns 1.
int16_t menu_bar(OBJECT* tree, int16_t show);
// Shows a title normal (normal 1) or highlighted (normal 0); returns 1.
int16_t menu_tnormal(OBJECT* tree, int16_t title, int16_t normal);
// Adds an accessory name to the desk menu; returns its menu id or -1.
int16_t menu_register(int16_t app_id, const char* name);
// Sets (check 1) or clears a menu item's check mark; returns 1.
int16_t menu_icheck(OBJECT* tree, int16_t item, int16_t check);
// Enables (enable 1) or disables a menu item; returns 1.
int16_t menu_ienable(OBJECT* tree, int16_t item, int16_t enable);

// ---------------------------------------------------------------------------
// Objects and forms

// Draws the subtree at start to the given depth, clipped; returns 1.
int16_t objc_draw(OBJECT* tree, int16_t start, int16_t depth, int16_t clip_x, int16_t clip_y,
                  int16_t clip_w, int16_t clip_h);
// Screen position of an object; returns 1.
int16_t objc_offset(OBJECT* tree, int16_t object, int16_t* x, int16_t* y);
// Deepest object under (x, y) from start to depth, or -1.
int16_t objc_find(OBJECT* tree, int16_t start, int16_t depth, int16_t x, int16_t y);
// Sets an object's state and redraws it when redraw is 1; returns 1.
int16_t objc_change(OBJECT* tree, int16_t object, int16_t reserved, int16_t clip_x, int16_t clip_y,
                    int16_t clip_w, int16_t clip_h, uint16_t new_state, int16_t redraw);

constexpr int16_t FMD_START = 0;
constexpr int16_t FMD_GROW = 1;
constexpr int16_t FMD_SHRINK = 2;
constexpr int16_t FMD_FINISH = 3;

// Runs a drawn dialog until an exit object is chosen; returns its index,
// with bit 15 set when it was double-clicked.
int16_t form_do(OBJECT* tree, int16_t start_field);
// FMD_START reserves, FMD_GROW and FMD_SHRINK animate, FMD_FINISH releases
// the big rectangle and has what it covered redrawn; returns 1.
int16_t form_dial(int16_t flag, int16_t small_x, int16_t small_y, int16_t small_w, int16_t small_h,
                  int16_t big_x, int16_t big_y, int16_t big_w, int16_t big_h);
// Shows "[icon][line|line][button|button]"; returns the button chosen, 1..3.
int16_t form_alert(int16_t default_button, const char* alert);
// Centres the tree's root on the screen; returns 1 and the rectangle drawn
// (outline and shadow included).
int16_t form_center(OBJECT* tree, int16_t* x, int16_t* y, int16_t* w, int16_t* h);

// The file selector. path: drive, directory and wildcard (in and out);
// name: the chosen file name (in and out). Both are the caller's 80-byte
// buffers. Returns 0 when the selector could not run; button 1 OK, 0 Cancel.
int16_t fsel_input(char* path, char* name, int16_t* button);

// ---------------------------------------------------------------------------
// Graphics helpers

constexpr int16_t ARROW = 0;
constexpr int16_t TEXT_CRSR = 1;
constexpr int16_t BUSYBEE = 2;
constexpr int16_t HOURGLASS = 2;
constexpr int16_t POINT_HAND = 3;
constexpr int16_t FLAT_HAND = 4;
constexpr int16_t THIN_CROSS = 5;
constexpr int16_t THICK_CROSS = 6;
constexpr int16_t OUTLN_CROSS = 7;
constexpr int16_t USER_DEF = 255;
constexpr int16_t M_OFF = 256;
constexpr int16_t M_ON = 257;

// Returns the physical screen workstation's handle; the outputs get the
// system font's character cell and the box that holds one character.
int16_t graf_handle(int16_t* char_w, int16_t* char_h, int16_t* box_w, int16_t* box_h);
// Sets the pointer shape, or hides (M_OFF) and shows (M_ON) it with a
// nesting count; returns 1.
int16_t graf_mouse(int16_t shape, const void* form);
// Pointer position, buttons and keyboard state; returns 1.
int16_t graf_mkstate(int16_t* x, int16_t* y, int16_t* buttons, int16_t* kstate);
// Outline animations; the small rectangle comes first in both.
int16_t graf_growbox(int16_t small_x, int16_t small_y, int16_t small_w, int16_t small_h,
                     int16_t big_x, int16_t big_y, int16_t big_w, int16_t big_h);
int16_t graf_shrinkbox(int16_t small_x, int16_t small_y, int16_t small_w, int16_t small_h,
                       int16_t big_x, int16_t big_y, int16_t big_w, int16_t big_h);

// ---------------------------------------------------------------------------
// Windows

// Window parts (wind_create, wind_calc)
constexpr uint16_t NAME = 0x0001;
constexpr uint16_t CLOSER = 0x0002;
constexpr uint16_t FULLER = 0x0004;
constexpr uint16_t MOVER = 0x0008;
constexpr uint16_t INFO = 0x0010;
constexpr uint16_t SIZER = 0x0020;
constexpr uint16_t UPARROW = 0x0040;
constexpr uint16_t DNARROW = 0x0080;
constexpr uint16_t VSLIDE = 0x0100;
constexpr uint16_t LFARROW = 0x0200;
constexpr uint16_t RTARROW = 0x0400;
constexpr uint16_t HSLIDE = 0x0800;

// wind_get / wind_set fields
constexpr int16_t WF_KIND = 1;
constexpr int16_t WF_NAME = 2;
constexpr int16_t WF_INFO = 3;
constexpr int16_t WF_WORKXYWH = 4;
constexpr int16_t WF_CURRXYWH = 5;
constexpr int16_t WF_PREVXYWH = 6;
constexpr int16_t WF_FULLXYWH = 7;
constexpr int16_t WF_HSLIDE = 8;
constexpr int16_t WF_VSLIDE = 9;
constexpr int16_t WF_TOP = 10;
constexpr int16_t WF_FIRSTXYWH = 11;
constexpr int16_t WF_NEXTXYWH = 12;
constexpr int16_t WF_HSLSIZE = 15;
constexpr int16_t WF_VSLSIZE = 16;

constexpr int16_t END_UPDATE = 0;
constexpr int16_t BEG_UPDATE = 1;
constexpr int16_t END_MCTRL = 2;
constexpr int16_t BEG_MCTRL = 3;

constexpr int16_t WC_BORDER = 0;
constexpr int16_t WC_WORK = 1;

// Creates a window with the given parts and largest (full) rectangle;
// returns its handle, or -1 when none is free.
int16_t wind_create(uint16_t kind, int16_t x, int16_t y, int16_t w, int16_t h);
// Opens (shows, on top) a created window at the outer rectangle; returns 1.
int16_t wind_open(int16_t handle, int16_t x, int16_t y, int16_t w, int16_t h);
int16_t wind_close(int16_t handle);
int16_t wind_delete(int16_t handle);
// Four words of a field; handle 0 is the desktop. Returns 1, 0 on error.
int16_t wind_get(int16_t handle, int16_t field, int16_t* w1, int16_t* w2, int16_t* w3, int16_t* w4);
// Sets a field from four words; returns 1, 0 on error.
int16_t wind_set(int16_t handle, int16_t field, int16_t w1, int16_t w2, int16_t w3, int16_t w4);
// WF_NAME and WF_INFO take a text, kept by address (it must stay alive).
int16_t wind_set(int16_t handle, int16_t field, const char* text);
// BEG_UPDATE and END_UPDATE nest; returns 1.
int16_t wind_update(int16_t mode);
// Outer from work (WC_BORDER) or work from outer (WC_WORK); returns 1.
int16_t wind_calc(int16_t type, uint16_t kind, int16_t x, int16_t y, int16_t w, int16_t h,
                  int16_t* out_x, int16_t* out_y, int16_t* out_w, int16_t* out_h);
// Handle of the window under (x, y); 0 for the desktop.
int16_t wind_find(int16_t x, int16_t y);

// ---------------------------------------------------------------------------
// Resource file

constexpr int16_t R_TREE = 0;
constexpr int16_t R_OBJECT = 1;
constexpr int16_t R_TEDINFO = 2;
constexpr int16_t R_ICONBLK = 3;
constexpr int16_t R_BITBLK = 4;
constexpr int16_t R_STRING = 5;
constexpr int16_t R_IMAGEDATA = 6;
constexpr int16_t R_OBSPEC = 7;
constexpr int16_t R_FRSTR = 15;
constexpr int16_t R_FRIMG = 16;

// Loads a resource file (looked for beside the executable); returns 0 when
// it is missing or not a sound resource file.
int16_t rsrc_load(const char* name);
int16_t rsrc_free();
// Stores the address of item index of the given type into the pointer that
// address points to (an OBJECT*, a char*, ...); returns 0 when there is no
// such item.
int16_t rsrc_gaddr(int16_t type, int16_t index, void* address);
// Converts one object's character coordinates to pixels; returns 1.
int16_t rsrc_obfix(OBJECT* tree, int16_t object);
