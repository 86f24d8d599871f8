// The host's one wait: every descriptor in one poll, the nearest deadline
// as its time-out, then each source told what happened.
//
// Whatever waits in the host (the accessory's event waits, a dialog, a
// menu, a drag, an alert, the file selector, a blocking receive or send)
// waits here, so every source is served in every wait: the window's input
// and the script are queued, the ports read their devices, a device that
// comes back is opened.
//
// A source gives descriptors to watch and a deadline; after the poll it is
// told which of its descriptors are readable (or writable, or hung up) and
// whether its deadline is due, and says what it gave: input events for the
// queue, or input for the program (bytes on a port it polls).
//
//   add_wait_source / remove_wait_source   the sources, in the order served
//   wait_for_events   until an input event is queued, or timeout_ms
//   program_wait_*    the accessory's timed event wait: also ended by
//                     input for the program; held when the turn before it
//                     changed nothing
//   wait_until        until done() says so (checked after every round), or
//                     timeout_ms; events queue meanwhile
//   keep_alive        one round that does not sleep: input is queued, the
//                     ports read, the screen shown
//   quit_begins       the sources read no more input; what they hold is
//                     still served
//   input_held        input read for the program and not yet served
//   wait_stats        what the waits did (for tests and benchmarks)
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace host {

// Descriptors watched by one wait, over all sources.
constexpr int kMaxWatchedFds = 16;

// What a source gave when it was told readable or due.
enum class Gave { Nothing, Events, ProgramInput };

// What the program did with a source during the turn before its event
// wait: nothing; only asked it for input and found none; only drew on the
// screen; anything else.
enum class Turn { Untouched, AskedEmpty, Drew, Busy };

class WaitSource {
public:
    virtual ~WaitSource() = default;
    // The descriptors the next poll watches, at most max of them (their
    // events set); returns how many.
    virtual int descriptors(pollfd* fds, int max) = 0;
    // Milliseconds until the source is due (-1: never; 0: now).
    virtual int ms_until_due() { return -1; }
    // After the poll: its descriptors with revents filled in.
    virtual Gave readable(const pollfd* fds, int count) = 0;
    // Its deadline has come.
    virtual Gave due() { return Gave::Nothing; }
    // Whether input for the program waits already (an event wait that
    // takes it then ends at once), and how much.
    virtual bool holds_program_input() const { return false; }
    virtual std::size_t program_input_held() const { return 0; }
    // Whether events can still come when nothing else ends a wait.
    virtual bool can_give_events() const { return false; }
    // The program's event wait begins; what the turn before it did here.
    virtual void program_waits() {}
    virtual Turn turn() const { return Turn::Untouched; }
    // A quit has begun: read no more input.
    virtual void quit_begins() {}
};

void add_wait_source(WaitSource& source);
void remove_wait_source(WaitSource& source);

enum class WaitEnd {
    Events,        // an input event was queued
    ProgramInput,  // input for the program came (wait_for_program only)
    Done,          // wait_until's condition holds
    Time,          // the time ran out
    Endless,       // nothing could ever end it (no limit, no source can)
};

WaitEnd wait_for_events(int timeout_ms);
WaitEnd wait_until(int timeout_ms, const std::function<bool()>& done);
void keep_alive();

// The accessory's timed event wait, in three steps. begins: kind tells one
// kind of wait from another; true when it needs no timer (the idle rule,
// stated in host/wait.cpp). wait_for_program: rounds until an event, input
// for the program or timeout_ms (-1: none). ends: whether its timer alone
// ended it.
bool program_wait_begins(int timer_ms, uint32_t kind);
WaitEnd wait_for_program(int timeout_ms);
void program_wait_ends(bool by_timer);

void quit_begins();
std::size_t input_held();

struct WaitStats {
    uint64_t polls = 0;       // poll(2) calls made by the waits
    int last_timeout_ms = 0;  // the time-out of the last poll (-1: none)
    uint64_t held_waits = 0;  // program waits held by the idle rule
};
const WaitStats& wait_stats();

}  // namespace host
