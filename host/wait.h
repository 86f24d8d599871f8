// Waiting: how the host's parts wait for input or time and keep the screen
// alive while they block.
//
// The display provides the waits (a Waiter, installed once by host_init);
// the AES waits for events through them and the BIOS keeps the window alive
// through them while a receive or a send blocks. Anything else whose input
// should end the accessory's timed event wait early (the serial ports, a
// watch for devices that come back) registers an InputSource.
//
//   keep_screen_alive   move pending input onto the queue and show what
//                       changed; cheap, for the slices of a blocking call
//   wait_for_input      keep alive, then wait until input is queued or
//                       timeout_ms pass (-1: no limit)
//   wait_for_input_or_sources   the same, also ended by input on the
//                       registered sources; true when that ended it
//   begin_event_wait    an event wait begins: each source may serve again
//   sources_idle        since the last event wait began, the program asked
//                       the sources for input, found none, and did nothing
//                       else with them
//   input_held          input the sources have read and not yet served
//   stop_reading        a quit has begun: the sources read no more input,
//                       only what they hold is still served
#pragma once

#include <poll.h>

#include <cstddef>

namespace host {

// Descriptors watched by one wait, over all sources.
constexpr int kMaxWatchedFds = 8;

class Waiter {
public:
    virtual ~Waiter() = default;
    virtual void pump() = 0;
    virtual void wait(int timeout_ms) = 0;
    // wait, also ended as soon as one of fds is readable (then true). On
    // false, quiet tells whether they were polled and showed neither input
    // nor a hang-up.
    virtual bool wait_fds(int timeout_ms, pollfd* fds, int count, bool& quiet) = 0;
};

class InputSource {
public:
    virtual ~InputSource() = default;
    // Fills up to max POLLIN entries that turn readable on new input and
    // returns how many, or -1 when input is here already (read and not yet
    // served), so the wait must not sleep.
    virtual int watch(pollfd* fds, int max) = 0;
    // The descriptors from watch were polled to the end of the wait and
    // showed neither input nor a hang-up.
    virtual void quiet() {}
    // An event wait begins.
    virtual void new_wait() {}
    // Since the last event wait began: the program asked for input here
    // and found none (polled_empty); it was given or sent something, or
    // input waits that no descriptor would show (busy).
    virtual bool polled_empty() const { return false; }
    virtual bool busy() const { return false; }
    // How much input was read and not yet served (a quit lets the accessory
    // take it first).
    virtual std::size_t held() const { return 0; }
    virtual void stop_reading() {}
};

// nullptr: nothing to show; waits then only sleep.
void set_waiter(Waiter* waiter);
void add_input_source(InputSource& source);
void remove_input_source(InputSource& source);

void keep_screen_alive();
void wait_for_input(int timeout_ms);
bool wait_for_input_or_sources(int timeout_ms);
void begin_event_wait();
bool sources_idle();
std::size_t input_held();
void stop_reading();

}  // namespace host
