// The talk loop on the real headless host, used as a user would: the far
// end of COM1 is a pseudo-terminal the test holds, and the test's steps run
// one after another while the loop waits for events (an input script line
// per step), each once the input before it has been taken and, for a
// `when` step, once the window or the line shows what it waits for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "common/globals.h"
#include "common/objects.h"
#include "common/rsc_ids.h"
#include "common/settings.h"
#include "files/modes.h"
#include "files/paths.h"
#include "files/transfer.h"
#include "host/aes/alert_parse.h"
#include "host/aes/internal.h"
#include "host/display/display.h"
#include "host/host.h"
#include "host/trace.h"
#include "host/vdi/framebuffer.h"
#include "tests/app/steps.h"
#include "tests/bios/peer.h"
#include "tests/files/temp_dir.h"
#include "tests/support/gem_input.h"
#include "tests/support/screen_text.h"
#include "tests/view/view_fixture.h"
#include "view/ring.h"
#include "view/view.h"

namespace {

using namespace talk_steps;

class Talk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static bool started = false;
        if (started) return;
        started = true;
        start_stepped_host();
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
        // A run leaves the cursor's column as the last one had it.
        screen_ring.cursor_col = 0;
        far_end().drain();
        far_got().clear();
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
        int16_t r = run_talk_loop();
        EXPECT_TRUE(steps().empty())
            << "the talk loop ended with " << steps().size() << " steps still to come";
        read_far_end();
        return r;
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
        screen_ring.cursor_col = 0;
        peer_sends("0123456789abcdef\r0123456789abcdef\r");
        when("two lines", [] { return row(1) == "0123456789abcdef"; });
        for (int i = 0; i < 3; ++i) post_to_window(WM_ARROWED, WA_RTLINE);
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
    post_to_window(WM_VSLID, 0);
    when("the oldest line on top",
         [] { return row(0) == "r23" && view_state.first_line == screen_ring.oldest; });
    menu(MENU_TITLE_FILE, MENU_TRANSMIT_STOP);
    when("stopped", [] { return transmit_active == 0; });
    peer_sends("after");
    see("after");
    type(kEndTalk);
    EXPECT_EQ(talk(), 0);
}

// A transmitted line shows whole before it goes out: when the echo check's
// Stop ends the transmission, the window holds the line, and the far end
// has what went out of it (up to the byte that came back wrong) and the
// line end.
TEST_F(Talk, ALineStoppedAtTheEchoAlertShowsWholeAndEndsAtTheFarEnd) {
    vexa_test::write_file(dir->file("SIX.TXT"), "ABCDEF");
    link_options.echo_mode = 1;
    echo_on([](uint8_t b) { return b == 'C' ? 'x' : b >= 'A' && b <= 'F' ? b : -1; });
    then([] { host::trace_clear(); });
    menu(MENU_TITLE_FILE, MENU_TRANSMIT_START);
    choose("SIX.TXT");
    when(
        "the echo alert", [] { return host::trace_count("form_alert") > 0; },
        [] {
            // Its third button, Stop.
            const auto buttons = host::aes::alert_button_rects(alert_text(5), 1);
            ASSERT_EQ(buttons.size(), 3u);
            const host::aes::GRect& stop = buttons[2];
            vexa_test::push_click(static_cast<int16_t>(stop.x + stop.w / 2),
                                  static_cast<int16_t>(stop.y + stop.h / 2));
        });
    when("stopped", [] { return transmit_active == 0; });
    far_end_has(5);
    echo_off();
    then([] {
        EXPECT_EQ(far_got(), "ABC\r\n");
        EXPECT_EQ(link_options.echo_mode, 0);
        EXPECT_EQ(row(1), "ABCDEF");  // after the line the run began with
        EXPECT_EQ(screen_ring.current, 2) << "the text goes on from a fresh line";
        EXPECT_EQ(screen_ring.cursor_col, 0);
    });
    type(kEndTalk);
    EXPECT_EQ(talk(), 0);
}

// AC_CLOSE: GEM deletes the window itself, so the run ends without a call
// on it or a stroke in it, not even to take the cursor bar off.
TEST_F(Talk, AnAccessoryCloseEndsTheRunWithoutDrawing) {
    static int16_t handle;
    peer_sends("x");
    see("x");
    then([] {
        handle = window_handle;
        host::trace_clear();
        int16_t m[8] = {AC_CLOSE, 0, 0, acc_menu_id, 0, 0, 0, 0};
        post_now(m);
    });
    EXPECT_EQ(talk(), -1);
    EXPECT_EQ(window_handle, 0);
    for (const std::string& call : host::trace_lines()) {
        EXPECT_NE(call.rfind("wind_", 0), 0u) << call;
        EXPECT_NE(call.rfind("v", 0), 0u) << "a VDI call: " << call;
    }
    wind_close(handle);  // as GEM would for the forgotten window
    wind_delete(handle);
}

// ---------------------------------------------------------------------------
// Received bytes, typed keys and the capture

// The recorded receives and sends of COM1, in order: "r97", "s97", ...
std::string line_calls() {
    std::string out;
    for (const std::string& l : host::trace_lines()) {
        int port = -1, value = -1;
        if (std::sscanf(l.c_str(), "bios_serial_receive %d %d", &port, &value) == 2 && port == 0 &&
            value < 256)
            out += "r" + std::to_string(value) + " ";
        else if (std::sscanf(l.c_str(), "bios_serial_send %d %d", &port, &value) == 2 && port == 0)
            out += "s" + std::to_string(value) + " ";
    }
    return out;
}

TEST_F(Talk, EchoModeSendsEachReceivedByteBackBeforeTheNextAndCapturesItOnce) {
    link_options.echo_mode = 1;
    menu(MENU_TITLE_FILE, MENU_CAPTURE_START);
    choose("CAP.TXT");
    when(
        "capturing", [] { return capture_active == 1; }, [] { host::trace_clear(); });
    peer_sends("ab\r");
    far_end_has(3);
    then([] { EXPECT_EQ(line_calls(), "r97 s97 r98 s98 r13 s13 "); });
    menu(MENU_TITLE_FILE, MENU_CAPTURE_STOP);
    // The far end echoes nothing: the end key goes out without echo mode.
    when(
        "captured", [] { return capture_active == 0; }, [] { link_options.echo_mode = 0; });
    type(kEndTalk);
    talk();
    EXPECT_EQ(far_got(), std::string("ab\r") + '\x1A');  // only the CR goes back, no LF
    EXPECT_EQ(vexa_test::read_file(dir->file("CAP.TXT")), "ab\r\n");
}

TEST_F(Talk, TheCaptureTakesLineFeedsAndTypedKeysAsTheOptionsSay) {
    struct Case {
        int16_t add_linefeed, no_local_echo;
        const char* captured;
        const char* sent;
    };
    const Case cases[] = {
        {1, 0, "a\r\nx\r\n", "x\r\n"},
        {0, 0, "a\rx\r", "x\r"},
        {1, 1, "a\r\n", "x\r\n"},  // typed keys stay out without local echo
        {0, 1, "a\r", "x\r"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.add_linefeed << c.no_local_echo);
        const std::string name = "CAP" + std::to_string(n++) + ".TXT";
        far_got().clear();
        screen_ring.cursor_col = 0;
        link_options.add_linefeed = c.add_linefeed;
        link_options.no_local_echo = c.no_local_echo;
        menu(MENU_TITLE_FILE, MENU_CAPTURE_START);
        choose(name);
        when("capturing", [] { return capture_active == 1; });
        peer_sends("a\r");
        when("received", [] { return screen_ring.current == 1; });
        type('x');
        type(kReturn);
        far_end_has(std::strlen(c.sent));
        menu(MENU_TITLE_FILE, MENU_CAPTURE_STOP);
        when("captured", [] { return capture_active == 0; });
        type(kEndTalk);
        talk();
        EXPECT_EQ(far_got(), std::string(c.sent) + '\x1A');
        EXPECT_EQ(vexa_test::read_file(dir->file(name)), c.captured);
        message({WM_CLOSED, 0, 0, window_handle});
    }
}

TEST_F(Talk, KeysTypedWhileSendingAreNeitherSentNorShownAndDoNotEndTheLoop) {
    menu(MENU_TITLE_FILE, MENU_TRANSMIT_START);
    choose(lines_file("LONG.TXT", 2000));
    when("sending", [] { return transmit_active == 1; });
    type('Q');
    type(kEndTalk);
    when("two more lines sent", [] { return far_got().size() >= 25; });
    menu(MENU_TITLE_FILE, MENU_TRANSMIT_STOP);
    when("stopped", [] { return transmit_active == 0; });
    then([] {
        int x, y;
        EXPECT_FALSE(vexa_test::find_text("Q", x, y));
        EXPECT_EQ(far_got().find_first_not_of("abc\r\n"), std::string::npos) << far_got();
    });
    type(kEndTalk);
    EXPECT_EQ(talk(), 0);
}

TEST_F(Talk, AnEmptyFileSendsTheLineEndAloneThenEnds) {
    vexa_test::write_file(dir->file("EMPTY.TXT"), "");
    menu(MENU_TITLE_FILE, MENU_TRANSMIT_START);
    choose("EMPTY.TXT");
    when("sent", [] { return transmit_active == 0 && far_got().size() >= 2; });
    type(kEndTalk);
    EXPECT_EQ(talk(), 0);
    EXPECT_EQ(far_got(), std::string("\r\n") + '\x1A');
}

// ---------------------------------------------------------------------------
// What the display step draws

// The program's fills of the whole work area.
std::size_t whole_fills() {
    const Rect& w = view_state.work;
    std::size_t n = 0;
    for (const vexa_test::Call& c : vexa_test::calls("vr_recfl"))
        n += c.args.size() == 5 && c.args[1] == w.x && c.args[2] == w.y &&
             c.args[3] == w.x + w.w - 1 && c.args[4] == w.y + w.h - 1;
    return n;
}

TEST_F(Talk, OneNewLineScrollsByOneCopyAndTwoJumpWithAFullRedraw) {
    std::string nine;
    for (int i = 1; i <= 9; ++i) nine += "L" + std::to_string(i) + "\r";
    peer_sends(nine);
    when(
        "the current line in the last row", [] { return row(8) == "L9"; },
        [] { host::trace_clear(); });
    peer_sends("\r");
    when("one row up", [] { return row(0) == "L2"; });
    then([] {
        EXPECT_EQ(vexa_test::program_count("vro_cpyfm"), 1u);
        EXPECT_EQ(vexa_test::program_count("v_gtext"), 1u);
        EXPECT_EQ(whole_fills(), 0u);
        host::trace_clear();
    });
    peer_sends("\r\r");
    when("two rows up", [] { return row(0) == "L4"; });
    then([] {
        EXPECT_EQ(vexa_test::program_count("vro_cpyfm"), 0u);
        EXPECT_EQ(whole_fills(), 1u);
        EXPECT_GE(vexa_test::program_count("v_gtext"), 10u);
    });
    type(kEndTalk);
    EXPECT_EQ(talk(), 0);
}

// With calls not recorded the port serves what it holds to the drain's
// inner loop, which keeps the ring's, the block's and the port's places in
// locals: its lines must end where their text ends (the slots come round to
// lines that were longer), a byte with a line error is dropped, the capture
// holds every other byte, and in echo mode each of them goes back.
TEST_F(Talk, AnUnrecordedDrainEndsItsLinesDropsLineErrorsCapturesAndEchoesTheRest) {
    std::string sent, taken, kept;
    for (int i = 0; i < RING_SLOTS + 5; ++i)
        sent += std::string(60, static_cast<char>('a' + i % 26)) + "\r";
    sent += "ab";
    sent += std::string("\xFF\x00x", 3);  // a framing error on the x
    sent += "cd\ref";
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (sent[i] == '\xFF') {
            i += 2;
            continue;
        }
        taken += sent[i];
        kept += sent[i];
        if (sent[i] == '\r') kept += '\n';
    }
    const auto shown = [](const std::string& text) {
        for (int r = 0; r < view_state.rows; ++r)
            if (row(r) == text) return true;
        return false;
    };
    for (int16_t echo : {0, 1}) {
        SCOPED_TRACE(echo ? "echo mode" : "no echo");
        const std::string name = echo ? "ECHOED.TXT" : "FLOOD.TXT";
        far_got().clear();
        link_options.echo_mode = echo;
        host::trace_stop();
        menu(MENU_TITLE_FILE, MENU_CAPTURE_START);
        choose(name);
        when("capturing", [] { return capture_active == 1; });
        then([] {
            // The port marks line errors on this device; without PARMRK the
            // line discipline passes the test's mark through as it stands.
            termios t{};
            const int fd = ::open(far_end().slave_path().c_str(), O_RDWR | O_NOCTTY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(tcgetattr(fd, &t), 0);
            t.c_iflag &= ~tcflag_t(PARMRK);
            ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
            ::close(fd);
        });
        peer_sends(sent);
        when("the last two lines", [&] { return shown("abcd") && shown("ef"); });
        if (echo) far_end_has(taken.size());
        menu(MENU_TITLE_FILE, MENU_CAPTURE_STOP);
        // The far end echoes nothing: the end key goes out without echo mode.
        when(
            "captured", [] { return capture_active == 0; }, [] { link_options.echo_mode = 0; });
        type(kEndTalk);
        talk();
        host::trace_start();
        EXPECT_TRUE(shown("abcd") && shown("ef"));
        EXPECT_EQ(vexa_test::read_file(dir->file(name)), kept);
        EXPECT_EQ(far_got(), (echo ? taken : std::string()) + '\x1A');
        message({WM_CLOSED, 0, 0, window_handle});
    }
}

TEST_F(Talk, TheCharacterThatWrapsToANewLineShows) {
    peer_sends(std::string(79, 'w') + "Z");
    when("Z at the start of the second row", [] { return row(1) == "Z"; });
    type(kEndTalk);
    EXPECT_EQ(talk(), 0);
}

// ---------------------------------------------------------------------------
// The start of a run

TEST_F(Talk, CancellingThePortDialogClosesTheWindowAndTheNextOpenAsksAgain) {
    wind_update(BEG_UPDATE);
    ASSERT_EQ(message({AC_OPEN, 0, 0, 0, acc_menu_id}), -1);
    OBJECT* tree = nullptr;
    rsrc_gaddr(R_TREE, TREE_PORT, &tree);
    int16_t x, y, w, h;
    form_center(tree, &x, &y, &w, &h);
    vexa_test::push_click_object(tree, PORT_CANCEL);
    host::trace_clear();
    EXPECT_EQ(run_talk_loop(), -1);
    EXPECT_TRUE(vexa_test::trace_has("wind_close"));
    EXPECT_TRUE(vexa_test::trace_has("wind_delete"));
    EXPECT_FALSE(vexa_test::trace_has("bios_serial_send"));
    EXPECT_FALSE(vexa_test::trace_has("bios_serial_init"));
    EXPECT_EQ(window_handle, 0);

    host::trace_clear();
    type(kEndTalk);
    EXPECT_EQ(talk(), 0);
    EXPECT_TRUE(vexa_test::trace_has("form_do"));  // the dialog came again
    EXPECT_TRUE(vexa_test::trace_has("bios_serial_init"));
}

// COM2 chosen in the port dialog: the loop sends typed keys on COM2 and
// shows what COM2 receives (a loopback line here, so a key comes back);
// COM1's far end hears nothing.
TEST_F(Talk, ChoosingCom2InThePortDialogTalksOnCom2) {
    OBJECT* tree = nullptr;
    rsrc_gaddr(R_TREE, TREE_PORT, &tree);
    auto port_dialog_chooses = [tree](int16_t port) {
        int16_t x, y, w, h;
        form_center(tree, &x, &y, &w, &h);
        vexa_test::push_click_object(tree, port);
        vexa_test::push_click_object(tree, PORT_OK);
    };
    link_options.no_local_echo = 1;  // what shows came back on the line
    wind_update(BEG_UPDATE);
    ASSERT_EQ(message({AC_OPEN, 0, 0, 0, acc_menu_id}), -1);
    port_dialog_chooses(PORT_COM2);
    host::trace_clear();
    type('q');
    when("q back from COM2", [] { return row(0).find('q') != std::string::npos; });
    type(kEndTalk);
    EXPECT_EQ(run_talk_loop(), 0);
    EXPECT_TRUE(steps().empty());
    read_far_end();
    EXPECT_EQ(far_got(), "");
    EXPECT_TRUE(vexa_test::trace_has("bios_serial_send 1 113"));
    EXPECT_FALSE(vexa_test::trace_has("bios_serial_send 0 "));

    // And back to COM1, for the tests after this one.
    message({WM_CLOSED, 0, 0, window_handle});
    wind_update(BEG_UPDATE);
    ASSERT_EQ(message({AC_OPEN, 0, 0, 0, acc_menu_id}), -1);
    port_dialog_chooses(PORT_COM1);
    type('r');
    far_end_has(1);
    type(kEndTalk);
    EXPECT_EQ(run_talk_loop(), 0);
    read_far_end();
    EXPECT_EQ(far_got(), "r\x1A");  // the ending key goes out too
}

// The run starts with the lock its caller took, and gives it back once: a
// lock left held would freeze the screen manager's menus and windows.
TEST_F(Talk, TheScreenLockIsReleasedWhileTalking) {
    when(
        "talking", [] { return window_handle != 0; }, [] { EXPECT_EQ(lock_depth(), 0); });
    peer_sends("x");
    see("x");
    then([] { EXPECT_EQ(lock_depth(), 0); });
    type(kEndTalk);
    host::trace_clear();
    EXPECT_EQ(talk(), 0);
    EXPECT_EQ(lock_depth(), 0);
}

}  // namespace
