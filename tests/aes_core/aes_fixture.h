// A headless host for the screen manager's tests, and ways to act as the
// user would: pointer moves, presses and releases go onto the input queue,
// then an event wait consumes them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "gem/aes.h"
#include "host/aes/internal.h"
#include "host/display/display.h"
#include "host/host.h"

namespace aes_test {

using Message = std::array<int16_t, 8>;

// Brings the host up once per program (headless, recording on).
void start_host();

// One input event; time 0 means "now" (stamped by the queue).
void push_mouse(int16_t x, int16_t y, uint16_t buttons, uint32_t time_ms = 0);
// Move there, press, release.
void push_click(int16_t x, int16_t y);
// Press at from, move to `to` with the button down, release there.
void push_drag(int16_t from_x, int16_t from_y, int16_t to_x, int16_t to_y);

// evnt_multi without waiting (timer 0): consumes everything queued.
uint16_t poll(uint16_t flags, int16_t* msg = nullptr);
// Every message queued, in order.
std::vector<Message> take_messages();
// Puts the pointer at (x, y) as far as the AES has consumed.
void pointer_to(int16_t x, int16_t y);

host::aes::GRect current(int16_t handle);
host::aes::GRect work(int16_t handle);
std::vector<host::aes::GRect> rect_list(int16_t handle);

// Opens a window with the given parts at the outer rectangle and forgets
// the messages its opening caused.
int16_t open_window(uint16_t kind, host::aes::GRect r);

// Closes and deletes every window, forgets messages; the pointer goes to
// a quiet spot of the desktop.
void clean_screen();

}  // namespace aes_test
