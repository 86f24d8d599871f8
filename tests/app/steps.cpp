#include "tests/app/steps.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "common/globals.h"
#include "files/paths.h"
#include "gem/aes.h"
#include "host/aes/internal.h"
#include "host/display/display.h"
#include "host/host.h"
#include "host/trace.h"
#include "tests/support/gem_input.h"
#include "tests/support/screen_text.h"
#include "view/view.h"

namespace talk_steps {

namespace {

using Clock = std::chrono::steady_clock;
using vexa_test::Peer;

constexpr int kPatienceMs = 60000;  // a step's wait: sanitizers on a loaded machine

}  // namespace

std::deque<Step>& steps() {
    static std::deque<Step> queue;
    return queue;
}

// Everything the far end has received, read whenever a step is looked at,
// so that the line never fills up.
std::string& far_got() {
    static std::string got;
    return got;
}

namespace {

// Whether the first step may run: what it waits for shows, or its time is
// up (it then runs all the same and fails the test).
bool first_step_ready() {
    read_far_end();
    if (steps().empty()) return false;
    Step& s = steps().front();
    if (!s.shows) return true;
    if (!s.started) {
        s.started = true;
        s.since = Clock::now();
    }
    return s.shows() || Clock::now() - s.since > std::chrono::milliseconds(kPatienceMs);
}

// What the window shows, for a failure's message.
std::string window_rows() {
    const ViewState& v = view_state;
    std::string out = "\nthe window from column " + std::to_string(v.first_col) + ":";
    for (int k = 0; k < v.rows; ++k)
        out +=
            "\n  |" + vexa_test::read_text(v.work.x, v.work.y - 1 + (k + 1) * v.cell_h, 80) + "|";
    return out;
}

void register_step_verb() {
    host::ScriptVerb verb;
    verb.ready = [](const std::vector<std::string>&) { return first_step_ready(); };
    verb.ready_limit_ms = 3600000;
    verb.run = [](const std::vector<std::string>&, std::string&) {
        Step s = std::move(steps().front());
        steps().pop_front();
        if (s.shows && !s.shows()) ADD_FAILURE() << "never shown: " << s.what << window_rows();
        if (s.run) s.run();
        return true;
    };
    host::register_script_verb("step", std::move(verb));
}

}  // namespace

Peer& far_end() {
    static Peer peer = Peer::make_pty();
    return peer;
}

namespace {

// The far end's answering thread, while one runs: it alone reads the line
// then, and keeps what it read for far_got.
struct Echo {
    std::thread thread;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::string got;  // read by the thread, not yet in far_got
};

Echo& echo() {
    static Echo e;
    return e;
}

void answer(const std::function<int(uint8_t)>& reply) {
    Echo& e = echo();
    while (!e.stop) {
        pollfd p{far_end().fd(), POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        std::vector<uint8_t> answers;
        const std::vector<uint8_t> in = far_end().drain();
        for (uint8_t b : in) {
            const int r = reply(b);
            if (r >= 0) answers.push_back(static_cast<uint8_t>(r));
        }
        if (!answers.empty()) {
            EXPECT_TRUE(far_end().write_all(answers));
        }
        std::lock_guard<std::mutex> hold(e.lock);
        e.got.append(in.begin(), in.end());
    }
}

}  // namespace

void read_far_end() {
    Echo& e = echo();
    {
        std::lock_guard<std::mutex> hold(e.lock);
        far_got() += e.got;
        e.got.clear();
    }
    if (e.thread.joinable()) return;
    for (uint8_t b : far_end().drain()) far_got() += static_cast<char>(b);
}

void echo_on(std::function<int(uint8_t)> reply) {
    then([reply] {
        Echo& e = echo();
        e.stop = false;
        e.thread = std::thread(answer, reply);
    });
}

void echo_off() {
    then([] {
        Echo& e = echo();
        e.stop = true;
        e.thread.join();
        read_far_end();
    });
}

void start_stepped_host() {
    static bool started = false;
    if (started) return;
    started = true;
    ASSERT_GE(far_end().fd(), 0);
    static std::string script = [] {
        char name[] = "/tmp/vexa-talk-script-XXXXXX";
        int fd = mkstemp(name);
        ::close(fd);
        std::ofstream out(name);
        for (int i = 0; i < 20000; ++i) out << "step\n";
        return std::string(name);
    }();
    register_step_verb();
    host::Config c;
    c.headless = true;
    c.trace = true;
    c.script = script;
    c.com[0] = {host::PortSpec::Kind::Device, far_end().slave_path()};
    c.com[1] = {host::PortSpec::Kind::Loopback, {}};
    c.resource_dir = VEXA_BINARY_DIR;
    host::host_init(c);
    ::unlink(script.c_str());
    std::atexit([] { host::host_shutdown(); });
}

void then(std::function<void()> run) {
    steps().push_back({"", nullptr, std::move(run), false, {}});
}
void when(std::string what, std::function<bool()> shows, std::function<void()> run) {
    steps().push_back({std::move(what), std::move(shows), std::move(run), false, {}});
}
void type(uint16_t key) {
    then([key] { vexa_test::push_key(key); });
}
void peer_sends(const std::string& bytes) {
    then([bytes] { ASSERT_TRUE(far_end().write_all(vexa_test::bytes_of(bytes))); });
}
namespace {

std::size_t event_waits() {
    return host::trace_count("evnt_mesag") + host::trace_count("evnt_multi");
}

// The event waits the program had begun when a message was last posted.
std::size_t& waits_at_post() {
    static std::size_t n = 0;
    return n;
}

}  // namespace

void post_now(const int16_t m[8]) {
    waits_at_post() = event_waits();
    host::aes::post_message(m);
}

// An untimed wait (evnt_mesag) looks for messages again on input: the
// pointer "moves" to where it is.
void wake() {
    then([] {
        int16_t x, y, buttons, kstate;
        graf_mkstate(&x, &y, &buttons, &kstate);
        host::InputEvent e;
        e.kind = host::InputEvent::Kind::Mouse;
        e.x = x;
        e.y = y;
        e.buttons = static_cast<uint16_t>(buttons);
        host::events().push(e);
    });
}

void post(std::vector<int16_t> words) {
    then([words] {
        int16_t m[8] = {};
        for (std::size_t i = 0; i < words.size() && i < 8; ++i) m[i] = words[i];
        post_now(m);
    });
}
// A message for the Vexa window, as open when the step runs.
void post_to_window(int16_t type, int16_t word4) {
    then([type, word4] {
        int16_t m[8] = {type, 0, 0, window_handle, word4, 0, 0, 0};
        post_now(m);
    });
}
void menu(int16_t title, int16_t item) { post({MN_SELECTED, 0, 0, title, item}); }
// The file selector that a menu item brings up answers with name.
void choose(const std::string& name) {
    then([name] {
        std::strcpy(selector_name, name.c_str());
        vexa_test::push_key(kReturn);
    });
}
void see(const std::string& text) {
    when("\"" + text + "\" on screen", [text] {
        int x, y;
        return vexa_test::find_text(text, x, y);
    });
}
// Waits until the far end has received count bytes in all.
void far_end_has(std::size_t count) {
    when(std::to_string(count) + " bytes at the far end",
         [count] { return far_got().size() >= count; });
}

// The text of visible row k, from the screen.
void next_wait() {
    when("the next event wait", [] { return event_waits() > waits_at_post(); });
}

std::string row(int k, int max_chars) {
    const ViewState& v = view_state;
    return vexa_test::read_text(v.work.x, v.work.y - 1 + (k + 1) * v.cell_h, max_chars);
}

// How deep the screen lock is held, from the recorded wind_update calls
// since the trace was cleared.
int lock_depth() {
    int depth = 0;
    for (const std::string& l : host::trace_lines()) {
        if (l == "wind_update 1") ++depth;
        if (l == "wind_update 0") --depth;
    }
    return depth;
}

}  // namespace talk_steps
