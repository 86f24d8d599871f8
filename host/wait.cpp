/*
 * Routes the host's waits to one installed waiter and a list of input sources, both kept in a
 * single function-local static. Without a waiter a wait is a plain timed sleep. A wait on sources
 * gathers their descriptors into one array, hands it to the waiter and tells the sources when the
 * descriptors stayed quiet. Sources are held as bare pointers, so each must be removed before it
 * is destroyed.
 */
#include "host/wait.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace host {
namespace {

struct Waiting {
    Waiter* waiter = nullptr;
    std::vector<InputSource*> sources;
};

Waiting& waiting() {
    static Waiting w;
    return w;
}

// Without a display nothing can arrive: the time passes, no more.
void sleep_only(int timeout_ms) {
    if (timeout_ms < 0) throw std::logic_error("an endless wait with no display to end it");
    ::poll(nullptr, 0, timeout_ms);
}

}  // namespace

void set_waiter(Waiter* waiter) { waiting().waiter = waiter; }

void add_input_source(InputSource& source) {
    auto& sources = waiting().sources;
    if (std::find(sources.begin(), sources.end(), &source) == sources.end())
        sources.push_back(&source);
}

void remove_input_source(InputSource& source) {
    auto& sources = waiting().sources;
    sources.erase(std::remove(sources.begin(), sources.end(), &source), sources.end());
}

void keep_screen_alive() {
    if (Waiter* w = waiting().waiter) w->pump();
}

void wait_for_input(int timeout_ms) {
    if (Waiter* w = waiting().waiter)
        w->wait(timeout_ms);
    else
        sleep_only(timeout_ms);
}

bool wait_for_input_or_sources(int timeout_ms) {
    Waiting& state = waiting();
    pollfd fds[kMaxWatchedFds];
    int count = 0;
    for (InputSource* s : state.sources) {
        // Each source is offered the room the ones before it left: after 3 entries the next may
        // fill 5.
        const int n = s->watch(fds + count, kMaxWatchedFds - count);
        // Input a source already holds ends the wait before any sleep, even with no waiter
        // installed.
        if (n < 0) return true;
        count += n;
    }
    if (!state.waiter) {
        sleep_only(timeout_ms);
        return false;
    }
    bool quiet = false;
    const bool input = state.waiter->wait_fds(timeout_ms, fds, count, quiet);
    if (quiet)
        for (InputSource* s : state.sources) s->quiet();
    return input;
}

bool sources_idle() {
    bool polled = false;
    for (const InputSource* s : waiting().sources) {
        // One busy source decides for all, whatever an earlier one reported.
        if (s->busy()) return false;
        polled = polled || s->polled_empty();
    }
    return polled;
}

void begin_event_wait() {
    for (InputSource* s : waiting().sources) s->new_wait();
}

void stop_reading() {
    for (InputSource* s : waiting().sources) s->stop_reading();
}

std::size_t input_held() {
    std::size_t n = 0;
    for (const InputSource* s : waiting().sources) n += s->held();
    return n;
}

}  // namespace host
