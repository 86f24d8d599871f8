// Index
//   State              the one window and what it has shown
//   Opening, closing   SDL video and the window; the zoom that fits the desktop
//   Showing            the changed region zoomed into the window's own pixels,
//                      centred in whatever size the window has; paced presents
//                      of what was drawn since the last
//   Pointer            GEM shapes as SDL colour cursors
//   Input              keys (paired with their text), mouse, window events
#include <SDL2/SDL.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/display/display_state.h"
#include "host/display/keymap.h"
#include "host/display/pointer_shapes.h"
#include "host/display/window.h"
#include "host/display/x11_input.h"
#include "host/vdi/framebuffer.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t white = 0xFFFFFFFFu;
constexpr uint32_t black = 0xFF000000u;
constexpr uint8_t border_grey = 0x80;  // the desktop's dots seen from afar
// A wait that watches descriptors looks at the window's input between
// slices of this length when the driver gives no descriptor for it.
constexpr int input_slice_ms = 2;
// With the X connection watched, input that comes another way is still
// taken within this time: an input method's text over its own bus, which
// almost always comes in the same pump as the key that made it.
constexpr int driver_slice_ms = 1000;

// ---------------------------------------------------------------------------
// State

struct Window {
    SDL_Window* window = nullptr;
    // The window's own pixels (SDL's, made anew when the size changes), and
    // a 32-bit copy to draw in when they are not 32-bit.
    SDL_Surface* surface = nullptr;
    SDL_Surface* canvas = nullptr;
    int width = 0, height = 0;       // screen pixels
    int scale = 1;                   // drawable pixels per screen pixel, as last shown
    SDL_Rect shown{};                // where the screen lies in the drawable
    int output_w = 0, output_h = 0;  // the drawable's size when last placed
    int wake_fd = -1;
    bool driver_has_events = true;  // false for the dummy and offscreen drivers
    X11Input* x11 = nullptr;        // set when the window is on X11
    bool gone = false;              // the display went away: nothing more goes to it
    std::string name;               // the title's start
    std::string title;              // as the window has it

    Clock::duration frame{};  // one display refresh
    Clock::time_point last_present{};
    uint64_t shown_generation = 0;
    bool redraw = true;            // everything is drawn again (a new size, an exposure)
    SDL_Rect unsent{};             // drawn and not yet presented (empty: nothing)
    std::vector<uint32_t> zoomed;  // each byte of screen pixels as 8 * scale drawn pixels
    int zoomed_scale = 0;
    Uint32 zoomed_format = 0;
    uint32_t ink = 0, paper = 0, border = 0;  // black, white and grey in the drawn format

    keymap::KeyTranslator keys;
    bool text_seen = false;  // the driver sends text events
    uint16_t buttons = 0;
    int last_x = -1, last_y = -1;
    uint16_t last_buttons = 0;

    std::map<const PointerPicture*, SDL_Cursor*> cursors;  // at scale
    int want_shape = 0;
    bool want_visible = true;
    const PointerPicture* shown_picture = nullptr;
    int shown_visible = -1;
};

std::unique_ptr<Window>& the_window() {
    static std::unique_ptr<Window> w;
    return w;
}

// ---------------------------------------------------------------------------
// Opening, closing

[[noreturn]] void no_window(const std::string& why) {
    throw std::runtime_error(why + "; use --headless to run without a window");
}

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// SDL would otherwise fall through to drivers that take over the console.
void check_display_server() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    std::string d = driver ? driver : "";
    bool x11 = env_set("DISPLAY");
    bool wayland = env_set("WAYLAND_DISPLAY");
    if (d.empty() && !x11 && !wayland)
        no_window("no display for the window (DISPLAY and WAYLAND_DISPLAY are not set)");
    if (d == "x11" && !x11) no_window("no X display for the window (DISPLAY is not set)");
    if (d == "wayland" && !wayland)
        no_window("no Wayland display for the window (WAYLAND_DISPLAY is not set)");
}

// Unless the user names SDL's drivers, only the display servers the
// environment names are tried: when none answers, SDL would go on to its
// off-screen driver and run with a window nobody can see.
bool choose_drivers() {
    if (env_set("SDL_VIDEODRIVER")) return false;
    std::string drivers;
    if (env_set("DISPLAY")) drivers = "x11";
    if (env_set("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    return true;
}

// The display servers the environment names, none of which answered.
std::string unreachable() {
    std::string what;
    if (env_set("DISPLAY")) what = std::string("the X display ") + std::getenv("DISPLAY");
    if (env_set("WAYLAND_DISPLAY"))
        what += std::string(what.empty() ? "" : " or ") + "the Wayland display " +
                std::getenv("WAYLAND_DISPLAY");
    return "cannot reach " + what + " for the window";
}

Clock::duration refresh_period(SDL_Window* window) {
    SDL_DisplayMode mode;
    int rate = 0;
    int index = SDL_GetWindowDisplayIndex(window);
    if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0) rate = mode.refresh_rate;
    if (rate <= 0) rate = 60;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(1000000 / rate));
}

void free_cursors(Window& w);

// The window's own pixels belong to it; only the copy is ours. Once the
// display has gone nothing is asked of SDL: its connection is dead.
void destroy(Window& w) {
    if (w.gone) return;
    free_cursors(w);
    if (w.canvas) SDL_FreeSurface(w.canvas);
    if (w.window) SDL_DestroyWindow(w.window);
    w.canvas = nullptr;
    w.surface = nullptr;
    w.window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

// The largest whole zoom at which a screen of w x h pixels fits into an
// area of aw x ah pixels; at least 1.
int fitting_scale(int w, int h, int aw, int ah) {
    if (w <= 0 || h <= 0) return 1;
    return std::max(1, std::min(aw / w, ah / h));
}

// Drawable pixels per window point (HiDPI displays have more than one).
void pixels_per_point(SDL_Window* window, double& rx, double& ry) {
    int ww = 0, wh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GetWindowSizeInPixels(window, &pw, &ph);
    rx = ry = 1.0;
    if (ww <= 0 || wh <= 0 || pw <= 0 || ph <= 0) return;
    rx = static_cast<double>(pw) / ww;
    ry = static_cast<double>(ph) / wh;
}

// The desktop's usable area for a window's inside, in points: without the
// window's frame, once there is a window (before, its frame is not known).
bool desktop_area(SDL_Window* window, SDL_Rect& area) {
    int index = window ? SDL_GetWindowDisplayIndex(window) : 0;
    if (SDL_GetDisplayUsableBounds(index < 0 ? 0 : index, &area) != 0) return false;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (window && SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0) {
        area = {area.x + left, area.y + top, area.w - left - right, area.h - top - bottom};
    }
    return true;
}

// The zoom for a window: the largest at which the whole screen and the
// window's frame fit the desktop's usable area, in drawable pixels (rx, ry
// per point).
int desktop_scale(SDL_Window* window, int width, int height, double rx, double ry) {
    SDL_Rect usable;
    if (!desktop_area(window, usable)) return 1;
    return fitting_scale(width, height, static_cast<int>(usable.w * rx),
                         static_cast<int>(usable.h * ry));
}

// A window larger than the desktop (a zoom asked for, or a screen larger
// than the desktop even at 1) keeps its top left there, where the title
// and the menu bar are, and the user learns what would fit.
void keep_top_on_desktop(SDL_Window* window, int asked, int fits, int width, int height) {
    SDL_Rect usable;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    if (!desktop_area(window, usable) || (ww <= usable.w && wh <= usable.h)) return;
    const bool any = width <= usable.w && height <= usable.h;
    std::string zoom = asked > 0 ? " at --scale " + std::to_string(asked) : std::string();
    std::string would = any ? "--scale " + std::to_string(fits) + " would fit"
                            : "no zoom fits; a smaller --size would";
    std::fprintf(stderr,
                 "%s: the window%s (%dx%d) does not fit the desktop (%dx%d); %s. Its top left "
                 "is kept on the desktop.\n",
                 program_invocation_short_name, zoom.c_str(), ww, wh, usable.w, usable.h,
                 would.c_str());
    std::fflush(stderr);
    SDL_SetWindowPosition(window, usable.x, usable.y);
}

// Window points for a size in drawable pixels, rounded up.
int points(int pixels, double ratio) {
    return static_cast<int>(std::ceil(pixels / (ratio > 0 ? ratio : 1.0)));
}

// The name given, else the one the program was started as (glibc).
std::string window_name(const Config& config) {
    return config.title.empty() ? program_invocation_short_name : config.title;
}

// ---------------------------------------------------------------------------
// Showing

void free_cursors(Window& w) {
    for (auto& c : w.cursors) SDL_FreeCursor(c.second);
    w.cursors.clear();
    w.shown_picture = nullptr;
    w.shown_visible = -1;
}

// The window's pixels as they are now: a new size gives new ones, all to be
// drawn; when they are not 32-bit, a 32-bit copy of their size to draw in.
SDL_Surface* window_pixels(Window& w) {
    SDL_Surface* s = SDL_GetWindowSurface(w.window);
    if (!s) return nullptr;
    if (s != w.surface || s->w != w.output_w || s->h != w.output_h) {
        w.surface = s;
        w.redraw = true;
        if (w.canvas) SDL_FreeSurface(w.canvas);
        w.canvas = nullptr;
        if (s->format->BytesPerPixel != 4) {
            w.canvas = SDL_CreateRGBSurfaceWithFormat(0, s->w, s->h, 32, SDL_PIXELFORMAT_ARGB8888);
            if (!w.canvas) return nullptr;
        }
    }
    return s;
}

// The screen at the largest whole zoom that fits the drawable, centred, on
// grey. A new zoom makes the pointer's pictures anew at that size.
void place(Window& w, int ow, int oh) {
    const int s = fitting_scale(w.width, w.height, ow, oh);
    if (s != w.scale) {
        w.scale = s;
        SDL_SetCursor(SDL_GetDefaultCursor());
        free_cursors(w);
    }
    const SDL_Rect shown{(ow - w.width * s) / 2, (oh - w.height * s) / 2, w.width * s,
                         w.height * s};
    if (ow != w.output_w || oh != w.output_h || !SDL_RectEquals(&shown, &w.shown)) w.redraw = true;
    w.output_w = ow;
    w.output_h = oh;
    w.shown = shown;
}

// Each possible byte of screen pixels as its 8 pixels at the zoom, in the
// drawn format: a row is then copied a byte at a time.
void make_zoomed(Window& w, const SDL_PixelFormat* format) {
    if (w.zoomed_scale == w.scale && w.zoomed_format == format->format) return;
    w.ink = SDL_MapRGB(format, 0, 0, 0);
    w.paper = SDL_MapRGB(format, 0xFF, 0xFF, 0xFF);
    w.border = SDL_MapRGB(format, border_grey, border_grey, border_grey);
    const int s = w.scale;
    w.zoomed.resize(static_cast<std::size_t>(256 * 8 * s));
    for (int byte = 0; byte < 256; ++byte) {
        uint32_t* out = &w.zoomed[static_cast<std::size_t>(byte * 8 * s)];
        for (int bit = 0; bit < 8; ++bit)
            for (int k = 0; k < s; ++k) *out++ = ((byte >> (7 - bit)) & 1) ? w.ink : w.paper;
    }
    w.zoomed_scale = s;
    w.zoomed_format = format->format;
}

// Screen pixels r (inclusive, on the screen) into the 32-bit target at the
// zoom: each line once, its other rows copies of the first.
void zoom_into(Window& w, SDL_Surface* target, const PixelRect& r) {
    const Framebuffer& fb = screen();
    const int s = w.scale;
    const std::size_t row_bytes = static_cast<std::size_t>(r.x2 - r.x1 + 1) * s * 4;
    auto* base = static_cast<uint8_t*>(target->pixels) + (w.shown.x + r.x1 * s) * 4;
    for (int y = r.y1; y <= r.y2; ++y) {
        const uint8_t* line = fb.line(y);
        uint8_t* first = base + static_cast<std::ptrdiff_t>(w.shown.y + y * s) * target->pitch;
        auto* out = reinterpret_cast<uint32_t*>(first);
        int x = r.x1;
        for (; x <= r.x2 && (x & 7); ++x)
            out = std::fill_n(out, s, ((line[x >> 3] >> (7 - (x & 7))) & 1) ? w.ink : w.paper);
        for (; x + 7 <= r.x2; x += 8)
            out =
                std::copy_n(&w.zoomed[static_cast<std::size_t>(line[x >> 3] * 8 * s)], 8 * s, out);
        for (; x <= r.x2; ++x)
            out = std::fill_n(out, s, ((line[x >> 3] >> (7 - (x & 7))) & 1) ? w.ink : w.paper);
        for (int k = 1; k < s; ++k) std::memcpy(first + k * target->pitch, first, row_bytes);
    }
}

void add_unsent(Window& w, const SDL_Rect& r) {
    if (SDL_RectEmpty(&w.unsent))
        w.unsent = r;
    else
        SDL_UnionRect(&w.unsent, &r, &w.unsent);
}

// Brings the window's pixels up to the screen: only what changed since the
// last time, unless everything must be drawn. False when there are none.
bool draw(Window& w) {
    SDL_Surface* s = window_pixels(w);
    if (!s) return false;
    place(w, s->w, s->h);
    SDL_Surface* target = w.canvas ? w.canvas : s;
    make_zoomed(w, target->format);
    Framebuffer& fb = screen();
    PixelRect r = fb.take_dirty();
    w.shown_generation = fb.generation();
    if (w.redraw) {
        SDL_FillRect(target, nullptr, w.border);
        r = {0, 0, w.width - 1, w.height - 1};
    }
    r.x2 = std::min({r.x2, w.width - 1, fb.width() - 1});
    r.y2 = std::min({r.y2, w.height - 1, fb.height() - 1});
    SDL_Rect drawn{0, 0, s->w, s->h};
    if (!w.redraw) {
        if (r.empty()) return true;
        drawn = {w.shown.x + r.x1 * w.scale, w.shown.y + r.y1 * w.scale,
                 (r.x2 - r.x1 + 1) * w.scale, (r.y2 - r.y1 + 1) * w.scale};
    }
    if (!r.empty()) zoom_into(w, target, r);
    if (w.canvas) {
        SDL_Rect part = drawn;
        SDL_BlitSurface(w.canvas, &part, s, &part);
    }
    add_unsent(w, drawn);
    w.redraw = false;
    return true;
}

bool present_pending(const Window& w) {
    return !w.gone &&
           (w.redraw || !SDL_RectEmpty(&w.unsent) || screen().generation() != w.shown_generation);
}

// Sends what was drawn since the last present, and nothing else.
void present(Window& w) {
    if (draw(w) && !SDL_RectEmpty(&w.unsent)) SDL_UpdateWindowSurfaceRects(w.window, &w.unsent, 1);
    w.unsent = {};
    w.last_present = Clock::now();
}

// ---------------------------------------------------------------------------
// Pointer

SDL_Cursor* cursor_for(Window& w, const PointerPicture& picture) {
    auto it = w.cursors.find(&picture);
    if (it != w.cursors.end()) return it->second;
    int s = w.scale;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, 16 * s, 16 * s, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Cursor* cursor = nullptr;
    if (surface) {
        SDL_LockSurface(surface);
        for (int y = 0; y < 16 * s; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                    y * surface->pitch);
            for (int x = 0; x < 16 * s; ++x) {
                char c = picture.rows[y / s][x / s];
                row[x] = c == 'X' ? black : c == 'o' ? white : 0;
            }
        }
        SDL_UnlockSurface(surface);
        cursor = SDL_CreateColorCursor(surface, picture.hot_x * s, picture.hot_y * s);
        SDL_FreeSurface(surface);
    }
    w.cursors[&picture] = cursor;  // null (no cursor support) is remembered too
    return cursor;
}

void apply_pointer(Window& w) {
    const PointerPicture* picture = &pointer_picture(w.want_shape);
    int visible = w.want_visible ? 1 : 0;
    if (visible == w.shown_visible && (!visible || picture == w.shown_picture)) return;
    if (visible) {
        if (SDL_Cursor* c = cursor_for(w, *picture)) SDL_SetCursor(c);
        SDL_ShowCursor(SDL_ENABLE);
    } else {
        SDL_ShowCursor(SDL_DISABLE);
    }
    w.shown_picture = picture;
    w.shown_visible = visible;
}

// ---------------------------------------------------------------------------
// Input

void push_key(EventQueue& queue, uint16_t key, uint16_t kstate) {
    InputEvent e;
    e.kind = InputEvent::Kind::Key;
    e.key = key;
    e.kstate = kstate;
    queue.push(e);
}

void push_text(EventQueue& queue, const std::vector<char32_t>& chars, std::size_t from) {
    uint16_t kstate = keymap::keyboard_state(static_cast<uint16_t>(SDL_GetModState()));
    for (std::size_t i = from; i < chars.size(); ++i)
        if (std::optional<uint16_t> key = keymap::text_key_word(chars[i]))
            push_key(queue, *key, kstate);
}

// The text event SDL queues right after a key's own event, if there is one.
bool take_paired_text(std::string& text) {
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1 ||
        next.type != SDL_TEXTINPUT)
        return false;
    SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    text = next.text.text;
    return true;
}

// Shift+Insert pastes the clipboard, the middle button X's primary
// selection, both as typed keys.
void paste_from(char* text) {
    if (text && *text) paste_text(text);
    SDL_free(text);
}

bool is_paste_key(const SDL_KeyboardEvent& k) {
    return k.keysym.scancode == SDL_SCANCODE_INSERT && (k.keysym.mod & KMOD_SHIFT) &&
           !(k.keysym.mod & (KMOD_CTRL | KMOD_ALT));
}

void key_down(Window& w, const SDL_KeyboardEvent& k, EventQueue& queue) {
    if (is_paste_key(k)) {
        paste_from(SDL_GetClipboardText());
        return;
    }
    keymap::KeyPress press;
    press.scancode = k.keysym.scancode;
    press.keycode = k.keysym.sym;
    press.mod = k.keysym.mod;
    // A layout that puts AltGr on the right Alt key: that key selects characters.
    if ((press.mod & KMOD_RALT) && SDL_GetKeyFromScancode(SDL_SCANCODE_RALT) == SDLK_MODE)
        press.mod = static_cast<uint16_t>(press.mod | KMOD_MODE);
    if (keymap::is_text_key(press.scancode) && take_paired_text(press.text)) w.text_seen = true;
    press.text_expected = w.text_seen;
    uint16_t kstate = keymap::keyboard_state(press.mod);
    std::optional<uint16_t> key = w.keys.press(press);
    if (key) push_key(queue, *key, kstate);
    std::vector<char32_t> chars;
    // A composed text of several characters: the key carried the first.
    if (key && (*key & 0xFF) && !(kstate & 0x0C) && keymap::utf8_decode(press.text, chars))
        push_text(queue, chars, 1);
}

void key_up(Window& w, const SDL_KeyboardEvent& k, EventQueue& queue) {
    if (is_paste_key(k)) return;
    uint16_t mod = k.keysym.mod;
    if (k.keysym.scancode == SDL_SCANCODE_LALT) mod = static_cast<uint16_t>(mod & ~KMOD_LALT);
    if (k.keysym.scancode == SDL_SCANCODE_RALT) mod = static_cast<uint16_t>(mod & ~KMOD_RALT);
    if (std::optional<uint16_t> key = w.keys.release(k.keysym.scancode, mod))
        push_key(queue, *key, keymap::keyboard_state(mod));
}

// Text that came without a key (an input method): each character on its own.
void text_alone(Window& w, const char* text, EventQueue& queue) {
    w.text_seen = true;
    std::vector<char32_t> chars;
    if (keymap::utf8_decode(text, chars)) push_text(queue, chars, 0);
}

// Window points to screen pixels: through drawable pixels, then the zoom
// and the centring, exactly as the picture is drawn.
void to_screen(Window& w, int wx, int wy, int& x, int& y) {
    double rx, ry;
    pixels_per_point(w.window, rx, ry);
    int px = static_cast<int>(std::floor(wx * rx)), py = static_cast<int>(std::floor(wy * ry));
    int s = std::max(1, w.scale);
    int dx = px - w.shown.x, dy = py - w.shown.y;
    x = std::clamp(dx >= 0 ? dx / s : -1, 0, w.width - 1);
    y = std::clamp(dy >= 0 ? dy / s : -1, 0, w.height - 1);
}

void mouse(Window& w, int wx, int wy, EventQueue& queue) {
    int x = 0, y = 0;
    to_screen(w, wx, wy, x, y);
    if (x == w.last_x && y == w.last_y && w.buttons == w.last_buttons) return;
    w.last_x = x;
    w.last_y = y;
    w.last_buttons = w.buttons;
    InputEvent e;
    e.kind = InputEvent::Kind::Mouse;
    e.x = static_cast<int16_t>(x);
    e.y = static_cast<int16_t>(y);
    e.buttons = w.buttons;
    e.kstate = keymap::keyboard_state(static_cast<uint16_t>(SDL_GetModState()));
    queue.push(e);
}

void mouse_button(Window& w, const SDL_MouseButtonEvent& b, EventQueue& queue) {
    if (b.button == SDL_BUTTON_MIDDLE && b.state == SDL_PRESSED)
        paste_from(SDL_GetPrimarySelectionText());
    uint16_t bit = b.button == SDL_BUTTON_LEFT ? 1 : b.button == SDL_BUTTON_RIGHT ? 2 : 0;
    if (!bit) return;  // GEM knows two buttons
    w.buttons =
        static_cast<uint16_t>(b.state == SDL_PRESSED ? (w.buttons | bit) : (w.buttons & ~bit));
    mouse(w, b.x, b.y, queue);
}

void window_event(Window& w, const SDL_WindowEvent& e) {
    switch (e.event) {
        case SDL_WINDOWEVENT_CLOSE: request_quit(0); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: w.keys.reset(); break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            w.redraw = true;  // X keeps no copy of what it showed
            break;
        default: break;
    }
}

void handle(Window& w, const SDL_Event& e, EventQueue& queue) {
    switch (e.type) {
        case SDL_QUIT: request_quit(0); break;
        case SDL_WINDOWEVENT: window_event(w, e.window); break;
        case SDL_KEYDOWN: key_down(w, e.key, queue); break;
        case SDL_KEYUP: key_up(w, e.key, queue); break;
        case SDL_TEXTINPUT: text_alone(w, e.text.text, queue); break;
        case SDL_MOUSEMOTION: mouse(w, e.motion.x, e.motion.y, queue); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: mouse_button(w, e.button, queue); break;
        default: break;
    }
}

void set_icon(Window& w, const Config& config) {
    // SDL copies the pixels; the surface only borrows them for the call.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<unsigned char*>(config.icon_rgba), config.icon_size, config.icon_size, 32,
        config.icon_size * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;  // a window without an icon works all the same
    SDL_SetWindowIcon(w.window, icon);
    SDL_FreeSurface(icon);
}

}  // namespace

void window_open(const Config& config, int wake_fd) {
    window_close();
    check_display_server();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the host owns SIGINT and SIGTERM
    // A screen of one plane at a whole zoom needs no GPU: the window's own
    // pixels, sent through X's shared memory, cost a fraction of a GL
    // compositor, which without a GPU is Mesa's software one. The
    // environment may still ask SDL for acceleration.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A click that focuses the window still counts: a middle click into a
    // window that was behind another must paste, as in any terminal.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // A terminal left open must not keep the screen saver away.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    const bool chosen = choose_drivers();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::string why =
            chosen ? unreachable() : std::string("cannot open a window: ") + SDL_GetError();
        SDL_Quit();
        no_window(why);
    }
    auto w = std::make_unique<Window>();
    Framebuffer& fb = screen();
    w->width = fb.width();
    w->height = fb.height();
    w->wake_fd = wake_fd;
    // Made hidden at the zoom that fits one pixel per point; sized again
    // once the drawable's pixels per point and the window's frame are known,
    // then shown.
    int scale = config.scale > 0 ? config.scale : desktop_scale(nullptr, w->width, w->height, 1, 1);
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    w->name = w->title = window_name(config);
    w->window = SDL_CreateWindow(w->name.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 w->width * scale, w->height * scale, flags);
    if (w->window && config.icon_rgba && config.icon_size > 0) set_icon(*w, config);
    if (!w->window || !window_pixels(*w)) {
        std::string why = std::string("cannot open a window: ") + SDL_GetError();
        destroy(*w);
        no_window(why);
    }
    double rx, ry;
    pixels_per_point(w->window, rx, ry);
    SDL_SetWindowMinimumSize(w->window, points(w->width, rx), points(w->height, ry));
    const int fits = desktop_scale(w->window, w->width, w->height, rx, ry);
    const int want = config.scale > 0 ? config.scale : fits;
    if (want != scale || rx != 1.0 || ry != 1.0) {
        scale = want;
        SDL_SetWindowSize(w->window, points(w->width * scale, rx), points(w->height * scale, ry));
        SDL_SetWindowPosition(w->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    if (config.fullscreen)
        SDL_SetWindowFullscreen(w->window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    else
        keep_top_on_desktop(w->window, config.scale, fits, points(w->width, rx),
                            points(w->height, ry));
    SDL_ShowWindow(w->window);
    w->scale = scale;
    const char* driver = SDL_GetCurrentVideoDriver();
    std::string d = driver ? driver : "";
    w->driver_has_events = d != "dummy" && d != "offscreen";
    if (w->driver_has_events) w->x11 = x11_input_open(w->window);
    x11_input_survive_loss(w->x11);
    w->frame = refresh_period(w->window);
    w->last_present = Clock::now() - w->frame;
    SDL_StartTextInput();
    the_window() = std::move(w);
}

void window_close() {
    if (std::unique_ptr<Window>& w = the_window()) {
        destroy(*w);
        w.reset();
    }
}

bool window_is_open() { return the_window() && !the_window()->gone; }

namespace {

// The X server went away (it ended, or closed the connection): the run
// ends with status 1 through the ordinary quit, the screen kept in memory
// but shown nowhere, and nothing more is asked of SDL.
bool display_lost(Window& w) {
    if (w.gone || !w.x11 || !x11_input_lost()) return w.gone;
    w.gone = true;
    std::fprintf(stderr, "%s: lost the connection to the X display %s\n",
                 program_invocation_short_name, x11_input_name(w.x11).c_str());
    std::fflush(stderr);
    request_quit(1);
    return true;
}

}  // namespace

void window_pump(EventQueue& queue, bool hold_behind_paste) {
    Window* w = the_window().get();
    if (!w || display_lost(*w)) return;
    SDL_PumpEvents();
    SDL_Event e;
    EventQueue later;
    // Checked per event: a key taken in the same pump as the paste key
    // still goes after the pasted text.
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        const bool behind = hold_behind_paste && paste_waiting() > 0;
        handle(*w, e, behind ? later : queue);
        while (!later.empty()) paste_hold(later.pop());
    }
    if (display_lost(*w)) return;
    apply_pointer(*w);
    if (present_pending(*w) && Clock::now() - w->last_present >= w->frame) present(*w);
    display_lost(*w);
}

int window_ms_until_present() {
    Window* w = the_window().get();
    if (!w || !present_pending(*w)) return -1;
    auto left = w->frame - (Clock::now() - w->last_present);
    if (left <= Clock::duration::zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

namespace {

// Input SDL or Xlib has taken in already: a sleep on the socket would not
// see it. What the pump handled is gone from both queues, but drawing and
// other requests made since may have read more.
bool input_queued(Window& w) {
    return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || x11_input_queued(w.x11);
}

}  // namespace

int window_input_watch(pollfd& fd) {
    fd = pollfd{-1, POLLIN, 0};
    Window* w = the_window().get();
    if (!w || !w->driver_has_events) return -1;
    if (!w->x11) return input_slice_ms;
    if (input_queued(*w)) return 0;
    fd.fd = x11_input_fd(w->x11);
    return driver_slice_ms;
}

void window_set_pointer(int shape, bool visible) {
    if (Window* w = the_window().get()) {
        w->want_shape = shape;
        w->want_visible = visible;
    }
}

void window_set_title(const std::string& detail) {
    Window* w = the_window().get();
    if (!w || w->gone) return;
    const std::string title = detail.empty() ? w->name : w->name + " \u2014 " + detail;
    if (title == w->title) return;
    w->title = title;
    if (!x11_input_set_title(w->window, title)) SDL_SetWindowTitle(w->window, title.c_str());
}

bool window_read_pixels(std::vector<uint32_t>& argb, int& width, int& height) {
    Window* w = the_window().get();
    if (!w || w->gone || !draw(*w)) return false;
    SDL_Surface* s = w->surface;
    width = s->w;
    height = s->h;
    argb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    return SDL_ConvertPixels(width, height, s->format->format, s->pixels, s->pitch,
                             SDL_PIXELFORMAT_ARGB8888, argb.data(), width * 4) == 0;
}

}  // namespace host
