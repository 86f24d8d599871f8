// The SDL2 window: shows the screen at an integer zoom, draws the pointer
// over it, and turns key presses, mouse and the close button into input
// events. Only display.cpp uses it; headless runs never open it.
//
//   window_open        open the window (throws std::runtime_error, in one
//                      line that names --headless, when there is no display);
//                      wake_fd turns readable on a quit, for drivers that
//                      have no events to wait on
//   window_close       close it and shut SDL's video down (idempotent)
//   window_is_open     whether a window is open
//   window_pump        move SDL's input onto the queue (with hold_behind_paste,
//                      input after a paste key waits behind the pasted text);
//                      show what changed, at most once per display refresh,
//                      without waiting
//   window_ms_until_present   how long until a pending change may be shown
//                      (-1: nothing pending)
//   window_input_watch for a wait that sleeps on descriptors: the longest it
//                      may sleep and still see the window's input in time
//                      (-1: no limit; 0: input is waiting, do not sleep),
//                      and in fd the descriptor that shows new input (-1
//                      when the driver gives none: then a short slice)
//   window_set_pointer shape (GEM's numbers) and visibility, applied at the
//                      next pump so hiding around drawing does not flicker
//   window_set_title   the title: the window's name, then " — " and detail
//                      (the name alone when detail is empty)
//   window_read_pixels the window's picture as the screen shows it (ARGB,
//                      pointer not included), for tests: it reads the
//                      window's own renderer, so it stays beside it, and
//                      the vexa link (--gc-sections) leaves it out
#pragma once

#include <poll.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/display/display.h"
#include "host/host.h"

namespace host {

void window_open(const Config& config, int wake_fd);
void window_close();
bool window_is_open();
void window_pump(EventQueue& queue, bool hold_behind_paste);
int window_ms_until_present();
int window_input_watch(pollfd& fd);
void window_set_pointer(int shape, bool visible);
void window_set_title(const std::string& detail);
bool window_read_pixels(std::vector<uint32_t>& argb, int& width, int& height);

}  // namespace host
