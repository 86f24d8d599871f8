/*
 * Queues synthetic mouse events and drains them through evnt_multi, so that a test can drive the
 * screen manager without blocking. The push functions only queue; an event wait such as poll has
 * to consume the events before the AES sees them. The window helpers read geometry back through
 * wind_get, and open_window and clean_screen end by draining messages, so those they cause do not
 * reach the test's own waits.
 */
#include "tests/aes_core/aes_fixture.h"

namespace aes_test {

void start_host() {
    static bool started = false;
    if (started) return;
    started = true;
    host::Config c;
    c.headless = true;
    c.trace = true;
    c.com[0] = {host::PortSpec::Kind::Loopback, {}};
    c.com[1] = {host::PortSpec::Kind::Loopback, {}};
    c.resource_dir = VEXA_BINARY_DIR;
    host::host_init(c);
}

void push_mouse(int16_t x, int16_t y, uint16_t buttons, uint32_t time_ms) {
    host::InputEvent e;
    e.kind = host::InputEvent::Kind::Mouse;
    e.x = x;
    e.y = y;
    e.buttons = buttons;
    e.time_ms = time_ms;
    host::events().push(e);
}

void push_click(int16_t x, int16_t y) {
    push_mouse(x, y, 0);
    push_mouse(x, y, 1);
    push_mouse(x, y, 0);
}

void push_drag(int16_t from_x, int16_t from_y, int16_t to_x, int16_t to_y) {
    push_mouse(from_x, from_y, 0);
    push_mouse(from_x, from_y, 1);
    // A halfway step with the button held: from (100, 100) to (200, 140) it lies at (150, 120).
    push_mouse(static_cast<int16_t>((from_x + to_x) / 2), static_cast<int16_t>((from_y + to_y) / 2),
               1);
    push_mouse(to_x, to_y, 1);
    push_mouse(to_x, to_y, 0);
}

uint16_t poll(uint16_t flags, int16_t* msg) {
    int16_t buffer[8] = {};
    int16_t mx, my, mb, ks, key, clicks;
    // The zero timer ends the wait when nothing else does, so callers test for the bit they want.
    int16_t r = evnt_multi(static_cast<uint16_t>(flags | MU_TIMER), 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 0, msg ? msg : buffer, 0, 0, &mx, &my, &mb, &ks, &key, &clicks);
    return static_cast<uint16_t>(r);
}

std::vector<Message> take_messages() {
    std::vector<Message> out;
    // Bounded, so that messages which keep coming cannot hang the test.
    for (int guard = 0; guard < 10000; ++guard) {
        Message m{};
        if (!(poll(MU_MESAG, m.data()) & MU_MESAG)) break;
        out.push_back(m);
    }
    return out;
}

void pointer_to(int16_t x, int16_t y) {
    push_mouse(x, y, 0);
    poll(0);
}

host::aes::GRect current(int16_t handle) {
    host::aes::GRect r;
    wind_get(handle, WF_CURRXYWH, &r.x, &r.y, &r.w, &r.h);
    return r;
}

host::aes::GRect work(int16_t handle) {
    host::aes::GRect r;
    wind_get(handle, WF_WORKXYWH, &r.x, &r.y, &r.w, &r.h);
    return r;
}

std::vector<host::aes::GRect> rect_list(int16_t handle) {
    std::vector<host::aes::GRect> list;
    host::aes::GRect r;
    wind_get(handle, WF_FIRSTXYWH, &r.x, &r.y, &r.w, &r.h);
    // A rectangle without width or height ends the list.
    for (int guard = 0; guard < 1000 && r.w != 0 && r.h != 0; ++guard) {
        list.push_back(r);
        wind_get(handle, WF_NEXTXYWH, &r.x, &r.y, &r.w, &r.h);
    }
    return list;
}

int16_t open_window(uint16_t kind, host::aes::GRect r) {
    host::aes::GRect d = host::aes::desk_rect();
    int16_t h = wind_create(kind, d.x, d.y, d.w, d.h);
    // Not fatal: after a failure the bad handle is still used and returned.
    EXPECT_GT(h, 0);
    wind_open(h, r.x, r.y, r.w, r.h);
    take_messages();
    return h;
}

void clean_screen() {
    for (int16_t h = 1; h <= 16; ++h) wind_delete(h);
    // Moved before the drain, which then also drops messages this wait gives rise to.
    pointer_to(600, 460);
    take_messages();
}

}  // namespace aes_test
