// The one wait. Each round asks every source for its descriptors and its
// deadline, makes one poll until the nearest of them (or the caller's own
// limit), then tells each source what came: its descriptors readable, its
// deadline due. The rules of the accessory's event wait are here too:
//
//   - input for the program (a byte on a port it polls) ends its wait at
//     once: its timer bounds how long received bytes wait, it is no pause;
//   - a wait that takes held input ends at once, after one round;
//   - a turn that changed nothing needs no timer: when the last such wait
//     ended by its timer alone, and since then the program asked a source
//     for input and found none, served or sent nothing and drew nothing,
//     a short timed wait just like the last one waits without its timer.
//     Only an event, new input or another kind of call can give the
//     program anything to do, and each of those ends the wait as it comes;
//     an idle program so makes no wake-ups at all.
//   - a turn that only drew counts as one that changed nothing when the
//     turn before its wait took input, sent or was served: the program
//     shows what it took once the wait after it is over (its timer is
//     given: it gathers what comes meanwhile), and that drawing is the
//     whole of its answer. So a chunk of input costs the wake-up that
//     brings it and the one of that timer, not a third for a timer that
//     finds nothing again. Two turns in a row that only drew are the
//     program's own rhythm (something that moves) and keep their timer.
#include "host/wait.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace host {
namespace {

// A short timed wait is a polling rhythm, not a time the accessory counts.
constexpr int kPollingWaitMs = 10;

struct LastProgramWait {
    bool by_timer = false;
    int timer_ms = -1;
    uint32_t kind = 0;
    Turn turn_before = Turn::Untouched;  // what the program did before it
};

struct Waiting {
    std::vector<WaitSource*> sources;
    WaitStats stats;
    LastProgramWait last;
    LastProgramWait current;
};

Waiting& waiting() {
    static Waiting w;
    return w;
}

uint32_t now_ms() {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int shorter(int a, int b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return std::min(a, b);
}

// What one round brought.
struct Round {
    bool events = false;
    bool program = false;
    bool endless = false;  // it would have slept for ever with nothing to end it
};

void note(Gave gave, Round& r) {
    if (gave == Gave::Events) r.events = true;
    if (gave == Gave::ProgramInput) r.program = true;
}

// One poll over every source's descriptors, until the nearest deadline or
// limit_ms (-1: none). With events_only, a sleep that no source could ever
// end is not begun.
Round round(int limit_ms, bool events_only) {
    Waiting& w = waiting();
    pollfd fds[kMaxWatchedFds];
    int counts[kMaxWatchedFds];
    const std::size_t n = std::min<std::size_t>(w.sources.size(), kMaxWatchedFds);
    int total = 0;
    int sleep_ms = limit_ms;
    bool events_can_come = false;
    for (std::size_t i = 0; i < n; ++i) {
        WaitSource* s = w.sources[i];
        counts[i] = s->descriptors(fds + total, kMaxWatchedFds - total);
        for (int j = total; j < total + counts[i]; ++j) fds[j].revents = 0;
        total += counts[i];
        sleep_ms = shorter(sleep_ms, s->ms_until_due());
        events_can_come = events_can_come || s->can_give_events();
    }
    Round r;
    if (sleep_ms < 0 && events_only && !events_can_come) {
        r.endless = true;
        return r;
    }
    ++w.stats.polls;
    w.stats.last_timeout_ms = sleep_ms;
    ::poll(fds, static_cast<nfds_t>(total), sleep_ms);
    int first = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const bool any = std::any_of(fds + first, fds + first + counts[i],
                                     [](const pollfd& p) { return p.revents != 0; });
        if (any) note(w.sources[i]->readable(fds + first, counts[i]), r);
        first += counts[i];
    }
    for (std::size_t i = 0; i < n; ++i)
        if (w.sources[i]->ms_until_due() == 0) note(w.sources[i]->due(), r);
    return r;
}

// Rounds until one ends the wait: ends(round) true, or timeout_ms (-1:
// none) passed.
template <typename Ends>
WaitEnd rounds(int timeout_ms, bool events_only, Ends ends) {
    const uint32_t start = now_ms();
    int left = timeout_ms;
    for (;;) {
        const Round r = round(left, events_only);
        if (r.endless) return WaitEnd::Endless;
        if (const WaitEnd end = ends(r); end != WaitEnd::Time) return end;
        if (timeout_ms >= 0) {
            const auto spent = static_cast<int>(now_ms() - start);
            if (spent >= timeout_ms) return WaitEnd::Time;
            left = timeout_ms - spent;
        }
    }
}

bool holds_program_input() {
    for (const WaitSource* s : waiting().sources)
        if (s->holds_program_input()) return true;
    return false;
}

// What the program did since its last event wait, over all sources: drew
// or asked empty only when it asked for input too (a program that does not
// poll has a timer for something else).
Turn turn_was() {
    bool asked = false, drew = false;
    for (const WaitSource* s : waiting().sources) {
        const Turn t = s->turn();
        if (t == Turn::Busy) return Turn::Busy;
        asked = asked || t == Turn::AskedEmpty;
        drew = drew || t == Turn::Drew;
    }
    if (!asked) return Turn::Untouched;
    return drew ? Turn::Drew : Turn::AskedEmpty;
}

// The idle rule (see the top of this file).
bool turn_was_idle(Turn turn, const LastProgramWait& last) {
    return turn == Turn::AskedEmpty || (turn == Turn::Drew && last.turn_before == Turn::Busy);
}

}  // namespace

void add_wait_source(WaitSource& source) {
    auto& sources = waiting().sources;
    if (std::find(sources.begin(), sources.end(), &source) == sources.end())
        sources.push_back(&source);
}

void remove_wait_source(WaitSource& source) {
    auto& sources = waiting().sources;
    sources.erase(std::remove(sources.begin(), sources.end(), &source), sources.end());
}

WaitEnd wait_for_events(int timeout_ms) {
    return rounds(timeout_ms, true,
                  [](const Round& r) { return r.events ? WaitEnd::Events : WaitEnd::Time; });
}

WaitEnd wait_until(int timeout_ms, const std::function<bool()>& done) {
    if (done()) return WaitEnd::Done;
    return rounds(timeout_ms, false,
                  [&](const Round&) { return done() ? WaitEnd::Done : WaitEnd::Time; });
}

void keep_alive() { round(0, false); }

bool program_wait_begins(int timer_ms, uint32_t kind) {
    Waiting& w = waiting();
    const Turn turn = turn_was();
    const bool idle = w.last.by_timer && timer_ms >= 0 && timer_ms <= kPollingWaitMs &&
                      timer_ms == w.last.timer_ms && kind == w.last.kind &&
                      turn_was_idle(turn, w.last);
    for (WaitSource* s : w.sources) s->program_waits();
    w.current = LastProgramWait{false, timer_ms, kind, turn};
    if (idle) ++w.stats.held_waits;
    return idle;
}

WaitEnd wait_for_program(int timeout_ms) {
    if (holds_program_input()) {
        const Round r = round(0, false);
        return r.events ? WaitEnd::Events : WaitEnd::ProgramInput;
    }
    return rounds(timeout_ms, false, [](const Round& r) {
        if (r.events) return WaitEnd::Events;
        return r.program ? WaitEnd::ProgramInput : WaitEnd::Time;
    });
}

void program_wait_ends(bool by_timer) {
    Waiting& w = waiting();
    w.last = w.current;
    w.last.by_timer = by_timer;
}

void quit_begins() {
    for (WaitSource* s : waiting().sources) s->quit_begins();
}

std::size_t input_held() {
    std::size_t n = 0;
    for (const WaitSource* s : waiting().sources) n += s->program_input_held();
    return n;
}

const WaitStats& wait_stats() { return waiting().stats; }

}  // namespace host
