// graf_*: sizes, the pointer's shape and visibility, the grow and shrink
// boxes, and the outline drag that window moves, sizes and sliders use.
//
// The pointer is the display backend's to draw over the framebuffer; the
// AES only passes on its shape and whether the M_OFF/M_ON count is zero.
#include <algorithm>

#include "host/aes/manager.h"
#include "host/trace.h"
#include "host/wait.h"

namespace host::aes {
namespace {

struct PointerState {
    int16_t shape = ARROW;
    int hidden = 0;  // M_OFF less M_ON, never below 0
};

PointerState& state() {
    static PointerState s;
    return s;
}

void show_pointer() {
    const PointerState& p = state();
    host::display_set_pointer(p.shape, p.hidden == 0);
}

bool known_shape(int16_t shape) {
    return (shape >= ARROW && shape <= OUTLN_CROSS) || shape == USER_DEF;
}

// The outlines between two rectangles: small to big in kSteps.
constexpr int kSteps = 6;
constexpr int kStepMs = 12;

GRect between(const GRect& a, const GRect& b, int step) {
    auto mix = [step](int u, int v) { return static_cast<int16_t>(u + (v - u) * step / kSteps); };
    return GRect{mix(a.x, b.x), mix(a.y, b.y), mix(a.w, b.w), mix(a.h, b.h)};
}

// Each step is drawn and taken away again (XOR), so nothing stays behind.
// Headless, nobody watches: no pause between the steps.
void animate(const GRect& from, const GRect& to) {
    for (int step = 1; step <= kSteps; ++step) {
        GRect r = between(from, to, step);
        {
            Painter p;
            p.clip(screen_rect());
            p.xor_frame(r);
        }
        if (!settings().headless) host::display_wait(kStepMs);
        Painter p;
        p.clip(screen_rect());
        p.xor_frame(r);
    }
}

}  // namespace

void pointer_reset() {
    state() = PointerState{};
    show_pointer();
}

int16_t pointer_shape() { return state().shape; }

void set_pointer_shape(int16_t shape) {
    if (!known_shape(shape)) return;
    state().shape = shape;
    show_pointer();
}

PointerAs::PointerAs(int16_t shape) : saved_(pointer_shape()) { set_pointer_shape(shape); }

PointerAs::~PointerAs() { set_pointer_shape(saved_); }

bool drag_outline(const host::InputEvent& press, GRect& outline,
                  const std::function<GRect(int dx, int dy)>& follow) {
    PointerAs hand(FLAT_HAND);
    const GRect start = outline;
    GRect shown = outline;
    auto flip = [](const GRect& r) {
        Painter p;
        p.clip(screen_rect());
        p.xor_frame(r);
    };
    flip(shown);
    bool finished = true;
    host::InputEvent e;
    while (mouse().buttons & 1) {
        if (!next_input(e, -1)) continue;
        if (e.kind == host::InputEvent::Kind::Quit) {
            finished = false;
            break;
        }
        if (e.kind == host::InputEvent::Kind::Key) {
            keep_key(e);
            continue;
        }
        GRect next = follow(e.x - press.x, e.y - press.y);
        if (next.x == shown.x && next.y == shown.y && next.w == shown.w && next.h == shown.h)
            continue;
        flip(shown);
        shown = next;
        flip(shown);
    }
    flip(shown);
    outline = finished ? shown : start;
    return finished;
}

}  // namespace host::aes

int16_t graf_handle(int16_t* char_w, int16_t* char_h, int16_t* box_w, int16_t* box_h) {
    if (host::trace_on()) host::trace_call("graf_handle");
    if (char_w) *char_w = host::aes::char_w();
    if (char_h) *char_h = host::aes::char_h();
    if (box_w) *box_w = host::aes::box_w();
    if (box_h) *box_h = host::aes::box_h();
    return host::aes::vdi();
}

int16_t graf_mouse(int16_t shape, const void* /*form*/) {
    if (host::trace_on()) host::trace_call("graf_mouse", {shape});
    host::aes::PointerState& p = host::aes::state();
    if (shape == M_OFF) {
        ++p.hidden;
    } else if (shape == M_ON) {
        p.hidden = std::max(0, p.hidden - 1);
    } else if (host::aes::known_shape(shape)) {
        p.shape = shape;  // a user-defined form shows as the backend's own
    } else {
        return 0;
    }
    host::aes::show_pointer();
    return 1;
}

int16_t graf_growbox(int16_t small_x, int16_t small_y, int16_t small_w, int16_t small_h,
                     int16_t big_x, int16_t big_y, int16_t big_w, int16_t big_h) {
    if (host::trace_on())
        host::trace_call("graf_growbox",
                         {small_x, small_y, small_w, small_h, big_x, big_y, big_w, big_h});
    host::aes::animate(host::aes::GRect{small_x, small_y, small_w, small_h},
                       host::aes::GRect{big_x, big_y, big_w, big_h});
    return 1;
}

int16_t graf_shrinkbox(int16_t small_x, int16_t small_y, int16_t small_w, int16_t small_h,
                       int16_t big_x, int16_t big_y, int16_t big_w, int16_t big_h) {
    if (host::trace_on())
        host::trace_call("graf_shrinkbox",
                         {small_x, small_y, small_w, small_h, big_x, big_y, big_w, big_h});
    host::aes::animate(host::aes::GRect{big_x, big_y, big_w, big_h},
                       host::aes::GRect{small_x, small_y, small_w, small_h});
    return 1;
}
