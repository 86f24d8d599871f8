// The talk loop on the real headless host, used as a user would: the far
// end of COM1 is a pseudo-terminal the test holds, and the test's steps run
// one after another while the loop waits for events (an input script line
// per step), each once the input before it has been taken and, for a
// `when` step, once the window or the line shows what it waits for.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "common/globals.h"
#include "common/rsc_ids.h"
#include "common/settings.h"
#include "files/modes.h"
#include "files/paths.h"
#include "files/transfer.h"
#include "host/aes/internal.h"
#include "host/display/display.h"
#include "host/host.h"
#include "host/trace.h"
#include "host/vdi/framebuffer.h"
#include "tests/bios/peer.h"
#include "tests/files/temp_dir.h"
#include "tests/support/gem_input.h"
#include "tests/support/screen_text.h"
#include "tests/view/view_fixture.h"
#include "view/ring.h"
#include "view/view.h"

namespace {

using Clock = std::chrono::steady_clock;
using vexa_test::Peer;

constexpr uint16_t kReturn = 0x1C0D;
constexpr uint16_t kEndTalk = 26;   // Alt + keypad 0 2 6
constexpr int kPatienceMs = 60000;  // a step's wait: sanitizers on a loaded machine

struct Step {
    std::string what;             // what a `when` step waits for
    std::function<bool()> shows;  // empty: nothing to wait for
    std::function<void()> run;
    bool started = false;
    Clock::time_point since;
};

std::deque<Step>& steps() {
    static std::deque<Step> queue;
    return queue;
}

// Whether the first step may run: what it waits for shows, or its time is
// up (it then runs all the same and fails the test).
bool first_step_ready() {
    if (steps().empty()) return false;
    Step& s = steps().front();
    if (!s.shows) return true;
    if (!s.started) {
        s.started = true;
        s.since = Clock::now();
    }
    return s.shows() || Clock::now() - s.since > std::chrono::milliseconds(kPatienceMs);
}

void register_step_verb() {
    host::ScriptVerb verb;
    verb.ready = [](const std::vector<std::string>&) { return first_step_ready(); };
    verb.ready_limit_ms = 3600000;
    verb.run = [](const std::vector<std::string>&, std::string&) {
        Step s = std::move(steps().front());
        steps().pop_front();
        if (s.shows && !s.shows()) ADD_FAILURE() << "never shown: " << s.what;
        if (s.run) s.run();
        return true;
    };
    host::register_script_verb("step", std::move(verb));
}

Peer& far_end() {
    static Peer peer = Peer::make_pty();
    return peer;
}

class Talk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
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
        ASSERT_EQ(app_init(), 1);
        wind_update(END_UPDATE);
    }

    void SetUp() override {
        dir = std::make_unique<vexa_test::TempDir>();
        link_options.newline_char = 13;
        link_options.add_linefeed = 1;
        link_options.no_local_echo = 0;
        link_options.echo_mode = 0;
        std::strcpy(selector_dir, "C:*.*");
        far_end().drain();
        host::events().clear();
        steps().clear();
    }

    void TearDown() override {
        steps().clear();
        host::events().clear();
        files_shutdown();
        link_options.echo_mode = 0;
        link_options.no_local_echo = 0;
        if (window_handle != 0) message({WM_CLOSED, 0, 0, window_handle});
        dir.reset();
    }

    // Queued steps.
    static void then(std::function<void()> run) {
        steps().push_back({"", nullptr, std::move(run), false, {}});
    }
    static void when(std::string what, std::function<bool()> shows,
                     std::function<void()> run = nullptr) {
        steps().push_back({std::move(what), std::move(shows), std::move(run), false, {}});
    }
    static void type(uint16_t key) {
        then([key] { vexa_test::push_key(key); });
    }
    static void peer_sends(const std::string& bytes) {
        then([bytes] { ASSERT_TRUE(far_end().write_all(vexa_test::bytes_of(bytes))); });
    }
    static void post(std::vector<int16_t> words) {
        then([words] {
            int16_t m[8] = {};
            for (std::size_t i = 0; i < words.size() && i < 8; ++i) m[i] = words[i];
            host::aes::post_message(m);
        });
    }
    static void menu(int16_t title, int16_t item) { post({MN_SELECTED, 0, 0, title, item}); }
    // The file selector that a menu item brings up answers with name.
    static void choose(const std::string& name) {
        then([name] {
            std::strcpy(selector_name, name.c_str());
            vexa_test::push_key(kReturn);
        });
    }
    static void see(const std::string& text) {
        when("\"" + text + "\" on screen", [text] {
            int x, y;
            return vexa_test::find_text(text, x, y);
        });
    }
    // Waits until the far end has received bytes; what came is kept in got.
    static void far_end_gets(std::size_t count, std::string& got) {
        when(std::to_string(count) + " bytes at the far end", [count, &got] {
            for (uint8_t b : far_end().drain()) got += static_cast<char>(b);
            return got.size() >= count;
        });
    }

    static int16_t message(std::vector<int16_t> words) {
        std::memset(msg_buffer, 0, 16);
        for (std::size_t i = 0; i < words.size() && i < 8; ++i) msg_buffer[i] = words[i];
        return handle_message();
    }

    // Opens the window from the desk menu and runs the talk loop with the
    // port dialog confirmed, until the queued steps end it; returns its result.
    static int16_t talk() {
        wind_update(BEG_UPDATE);
        if (message({AC_OPEN, 0, 0, 0, acc_menu_id}) != -1) {
            ADD_FAILURE() << "the window did not open";
            wind_update(END_UPDATE);
            return -2;
        }
        vexa_test::push_key(kReturn);  // the port dialog: OK
        return run_talk_loop();
    }

    // The text of visible row k, from the screen.
    static std::string row(int k, int max_chars = 20) {
        const ViewState& v = view_state;
        return vexa_test::read_text(v.work.x, v.work.y - 1 + (k + 1) * v.cell_h, max_chars);
    }

    // Cells of the work area with the cursor bar in them: their second
    // pixel column black from the cell's top to its bottom.
    static int cursor_bars() {
        const ViewState& v = view_state;
        const host::Framebuffer& fb = host::screen();
        int bars = 0;
        for (int r = 0; r < v.rows; ++r) {
            for (int c = 0; c <= v.cols && c < 80; ++c) {
                int x = v.work.x + c * v.cell_w + 1;
                int top = v.work.y + r * v.cell_h + 2;
                bool bar = x < v.work.x + v.work.w;
                for (int y = top; y < top + v.cell_h && bar; ++y) bar = fb.pixel(x, y) == 1;
                bars += bar;
            }
        }
        return bars;
    }
    // A file of count lines "abc".
    std::string lines_file(const std::string& name, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "abc\n";
        vexa_test::write_file(dir->file(name), text);
        return name;
    }

    std::unique_ptr<vexa_test::TempDir> dir;
};

// ---------------------------------------------------------------------------
// The view's columns

TEST_F(Talk, EveryRowShowsItsLineFromColumnZeroOnceAModeStarts) {
    vexa_test::write_file(dir->file("ONE.TXT"), "sent\n");
    struct Case {
        const char* name;
        int16_t item;
    };
    const Case cases[] = {{"capture", MENU_CAPTURE_START}, {"transmit", MENU_TRANSMIT_START}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer_sends("0123456789abcdef\r0123456789abcdef\r");
        when("two lines", [] { return row(1) == "0123456789abcdef"; });
        for (int i = 0; i < 3; ++i) post({WM_ARROWED, 0, 0, window_handle, WA_RTLINE});
        when("the view scrolled right", [] { return row(0) == "3456789abcdef"; });
        menu(MENU_TITLE_FILE, c.item);
        choose(c.item == MENU_CAPTURE_START ? "CAP.TXT" : "ONE.TXT");
        when("both rows from column 0",
             [] { return row(0) == "0123456789abcdef" && row(1) == "0123456789abcdef"; });
        if (c.item == MENU_CAPTURE_START)
            menu(MENU_TITLE_FILE, MENU_CAPTURE_STOP);
        else
            when("the file sent", [] { return transmit_active == 0; });
        type(kEndTalk);
        EXPECT_EQ(talk(), 0);
        EXPECT_EQ(view_state.first_col, 0);
        message({WM_CLOSED, 0, 0, window_handle});
    }
}

// ---------------------------------------------------------------------------
// Messages that move the ring's cursor

TEST_F(Talk, StoppingATransmissionFromTheMenuLeavesOneCursorBar) {
    menu(MENU_TITLE_FILE, MENU_TRANSMIT_START);
    choose(lines_file("LONG.TXT", 2000));
    when("sending", [] { return transmit_active == 1; });
    menu(MENU_TITLE_FILE, MENU_TRANSMIT_STOP);
    when("stopped", [] { return transmit_active == 0; });
    then([] { EXPECT_EQ(cursor_bars(), 1); });
    type(kEndTalk);
    EXPECT_EQ(talk(), 0);
}

// The stop's line end drops the line the view starts at when the ring is
// full and the view shows its oldest line: text coming after it shows.
TEST_F(Talk, AStopThatDropsTheViewsFirstLineStillShowsWhatComesNext) {
    link_options.no_local_echo = 1;  // the sent lines leave the view where it is
    std::string many;
    for (int i = 1; i <= 100; ++i) many += "r" + std::to_string(i) + "\r";
    peer_sends(many);
    see("r100");
    menu(MENU_TITLE_FILE, MENU_TRANSMIT_START);
    choose(lines_file("LONG.TXT", 2000));
    when("sending", [] { return transmit_active == 1; });
    post({WM_VSLID, 0, 0, window_handle, 0});
    when("the oldest line on top",
         [] { return row(0) == "r23" && view_state.first_line == screen_ring.oldest; });
    menu(MENU_TITLE_FILE, MENU_TRANSMIT_STOP);
    when("stopped", [] { return transmit_active == 0; });
    peer_sends("after");
    see("after");
    type(kEndTalk);
    EXPECT_EQ(talk(), 0);
}

}  // namespace
