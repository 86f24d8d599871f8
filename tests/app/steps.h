// Steps of a test that run while the program waits for events, on the
// real headless host: each is a line of an input script, taken once the
// input before it has been used and, for a `when` step, once what it waits
// for shows (or its time is up, which fails the test). The far end of COM1
// is a pseudo-terminal the test holds.
//
//   start_stepped_host  bring the host up once, COM1 on the far end's line
//   then / when         queue a step; type, peer_sends, post, post_to_window,
//                       menu, choose, see, far_end_has, next_wait are steps
//                       too
//   steps               what is still queued
//   far_end / far_got   the far end, and everything it has received so far
//   echo_on / echo_off  steps: a thread of the test answers each byte the far
//                       end receives at once, with what reply gives for it
//                       (-1: nothing); far_got still gets every byte
//   row                 the text of a visible row of the Vexa window
//   lock_depth          the screen lock's depth by the recorded wind_update
//                       calls since the trace was cleared
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tests/bios/peer.h"

namespace talk_steps {

constexpr uint16_t kReturn = 0x1C0D;
constexpr uint16_t kEndTalk = 26;  // Alt + keypad 0 2 6

struct Step {
    std::string what;             // what a `when` step waits for
    std::function<bool()> shows;  // empty: nothing to wait for
    std::function<void()> run;
    bool started = false;
    std::chrono::steady_clock::time_point since;
};

void start_stepped_host();
std::deque<Step>& steps();
vexa_test::Peer& far_end();
std::string& far_got();
void read_far_end();
void echo_on(std::function<int(uint8_t)> reply);
void echo_off();

void then(std::function<void()> run);
void when(std::string what, std::function<bool()> shows, std::function<void()> run = nullptr);
void type(uint16_t key);
void peer_sends(const std::string& bytes);
void post(std::vector<int16_t> words);
void post_now(const int16_t message[8]);  // from inside a step
void post_to_window(int16_t type, int16_t word4);
void menu(int16_t title, int16_t item);
void choose(const std::string& name);
void see(const std::string& text);
void far_end_has(std::size_t count);
// Waits until the program waits for events again: what was posted before
// has been handled. An untimed wait looks again only on input: wake gives
// it some that does nothing.
void next_wait();
void wake();

std::string row(int k, int max_chars = 20);
int lock_depth();

}  // namespace talk_steps
