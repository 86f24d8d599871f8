// The whole program in its real SDL window on a virtual X display: the port
// dialog confirmed with a key, text from the peer shown, typed keys sent,
// a paste sent whole before what is typed after it, a menu, a dialog and
// the window itself worked with the mouse, the window's pixels compared with
// the drawn screen, every way of ending keeping the capture.
// Skipped where Xvfb or xdotool is not installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "tests/bios/socat_device.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/master_copy.h"
#include "tests/smoke/window_run.h"
#include "tests/smoke/x_display.h"
#include "tests/support/x_tools.h"

namespace {

using e2e::Screen;
using smoke::WindowRun;

constexpr int LONG_MS = 60000;  // generous: sanitizers and two cores

std::function<bool(const Screen&)> shows(const std::string& text) {
    return [text](const Screen& s) {
        int x, top;
        return s.find(text, x, top);
    };
}

std::function<bool(const Screen&)> lacks(const std::string& text) {
    return [text](const Screen& s) {
        int x, top;
        return !s.find(text, x, top);
    };
}

// The row of text below the first place `text` shows, or "" when it does not.
std::string row_below(const Screen& s, const std::string& text, int width = 20) {
    int x, top;
    return s.find(text, x, top) ? s.row(x, top + 16, width) : "";
}

// Confirms the port dialog, starts a capture into name and takes a snapshot
// once it runs.
std::string capture_script(const std::string& name) {
    return "button OK\n" + e2e::start_capture(name) + "snapshot capturing.png\n";
}

bool same_pixels(const Screen& a, const Screen& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
    return true;
}

class WindowSmoke : public testing::Test {
protected:
    static bool tools_installed() { return smoke::on_path("Xvfb") && smoke::on_path("xdotool"); }

    static void SetUpTestSuite() {
        if (!tools_installed()) return;
        display_ = std::make_unique<smoke::VirtualDisplay>();
        started_ = display_->start(1400, 1000);  // room for 640 x 480 at scale 2
    }
    static void TearDownTestSuite() { display_.reset(); }

    void SetUp() override {
        VEXA_SKIP_WITHOUT_X_TOOLS(tools_installed());
        ASSERT_TRUE(started_) << "Xvfb did not start";
    }

    // Starts vexa in its window and confirms the port dialog with Return.
    void open_talk(WindowRun& run, int scale, const std::string& script = "") {
        ASSERT_TRUE(run.start(display_->name(), scale, script)) << run.stderr_text();
        Screen s;
        ASSERT_TRUE(run.wait_until(shows("Serial port"), s, LONG_MS))
            << "no port dialog " << run.look_trouble() << "\n"
            << run.stderr_text();
        ASSERT_TRUE(run.keys({"Return"}));
        ASSERT_TRUE(run.wait_until(
            [](const Screen& s) { return lacks("Serial port")(s) && shows("Talk mode")(s); }, s,
            LONG_MS))
            << "the port dialog stayed\n"
            << run.stderr_text();
    }

    // Clicks the middle of `text` where it shows.
    void click_text(WindowRun& run, const std::string& text) {
        Screen s;
        ASSERT_TRUE(run.wait_until(shows(text), s, LONG_MS))
            << "'" << text << "' not shown " << run.look_trouble();
        int x, top;
        ASSERT_TRUE(s.find(text, x, top));
        ASSERT_TRUE(run.click(x + 4 * static_cast<int>(text.size()), top + 8));
    }

    static std::unique_ptr<smoke::VirtualDisplay> display_;
    static bool started_;
};

std::unique_ptr<smoke::VirtualDisplay> WindowSmoke::display_;
bool WindowSmoke::started_ = false;

TEST_F(WindowSmoke, ReceivedTextShowsTypedKeysReachThePeerAndTheWindowIsTheScreen) {
    WindowRun run;
    ASSERT_NO_FATAL_FAILURE(open_talk(run, 2, "await snap\nsnapshot screen.png\n"));
    Screen s;

    ASSERT_TRUE(run.send("hello\rworld"));
    EXPECT_TRUE(run.wait_until([](const Screen& s) { return row_below(s, "hello") == "world"; }, s,
                               LONG_MS))
        << "shown below hello: '" << row_below(s, "hello") << "'";

    ASSERT_TRUE(run.type("hi"));
    ASSERT_TRUE(run.keys({"Return"}));
    EXPECT_EQ(run.receive(4, LONG_MS), "hi\r\n");  // CR then LF with the default options
    EXPECT_TRUE(run.wait_until([](const Screen& s) { return row_below(s, "hello") == "worldhi"; },
                               s, LONG_MS))
        << "shown below hello: '" << row_below(s, "hello") << "'";

    // What the window shows, pixel for pixel, is the screen the program drew.
    run.release("snap");
    ASSERT_TRUE(run.wait_for_file("screen.png", LONG_MS)) << run.stderr_text();
    Screen drawn;
    ASSERT_TRUE(drawn.load(run.path("screen.png")));
    // (A look succeeds only where each screen pixel is a whole square.)
    EXPECT_TRUE(run.wait_until([&](const Screen& s) { return same_pixels(s, drawn); }, s, LONG_MS))
        << run.look_trouble();

    ASSERT_TRUE(run.end(SIGTERM));
    EXPECT_EQ(run.wait_exit(LONG_MS), 0) << run.stderr_text();
}

TEST_F(WindowSmoke, MenuDialogAndWindowWorkWithTheMouseAndCancelKeepsTheOptions) {
    WindowRun run;
    ASSERT_NO_FATAL_FAILURE(open_talk(run, 1));
    Screen s;

    ASSERT_NO_FATAL_FAILURE(click_text(run, "Settings"));
    ASSERT_NO_FATAL_FAILURE(click_text(run, "Line options..."));
    ASSERT_TRUE(run.wait_until(shows("Show what you type and send"), s, LONG_MS))
        << "no line options dialog";
    // A chosen button shows inverted, so its text no longer reads as text.
    ASSERT_NO_FATAL_FAILURE(click_text(run, "Hide"));
    EXPECT_TRUE(run.wait_until(lacks("Hide"), s, LONG_MS)) << "the click did not choose Hide";
    ASSERT_NO_FATAL_FAILURE(click_text(run, "Cancel"));
    EXPECT_TRUE(run.wait_until(
        [](const Screen& s) { return lacks("Line options")(s) && shows("Settings")(s); }, s,
        LONG_MS))
        << "the dialog stayed, or the menu title stayed chosen";

    // Cancelled: what is typed still shows as well as being sent.
    ASSERT_TRUE(lacks("ok")(s));
    ASSERT_TRUE(run.type("ok"));
    EXPECT_EQ(run.receive(2, LONG_MS), "ok");
    EXPECT_TRUE(run.wait_until(shows("ok"), s, LONG_MS)) << "typed text not shown";

    // The window follows its title bar, dragged by a whole number of
    // 16-pixel steps (where it snaps) to the left and down.
    int title_x, title_y, text_x, text_y;
    ASSERT_TRUE(s.find("VEXA", title_x, title_y));
    ASSERT_TRUE(s.find("ok", text_x, text_y));
    ASSERT_TRUE(run.drag(title_x + 16, title_y + 8, title_x + 16 - 160, title_y + 8 + 120));
    EXPECT_TRUE(run.wait_until(
        [&](const Screen& s) {
            int x, top;
            return s.find("ok", x, top) && x == text_x - 160 && top == text_y + 120;
        },
        s, LONG_MS))
        << "the window did not move with its title bar";

    ASSERT_TRUE(run.end(SIGTERM));
    EXPECT_EQ(run.wait_exit(LONG_MS), 0) << run.stderr_text();
}

// Without --scale the window takes the largest whole zoom at which the
// whole screen fits the desktop, centred on it, and works there.
TEST(WindowFit, TheWholeScreenFitsTheDesktopAtTheLargestWholeZoom) {
    VEXA_SKIP_WITHOUT_X_TOOLS(smoke::on_path("Xvfb") && smoke::on_path("xdotool"));
    struct Case {
        int w, h, scale;
    } cases[] = {{1366, 768, 1}, {1920, 1080, 2}, {2560, 1440, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        smoke::VirtualDisplay display;
        ASSERT_TRUE(display.start(c.w, c.h)) << "Xvfb did not start";
        WindowRun run;
        ASSERT_TRUE(run.start(display.name(), c.scale, "", true)) << run.stderr_text();
        Screen s;
        ASSERT_TRUE(run.wait_until(shows("Serial port"), s, LONG_MS))
            << "no port dialog " << run.look_trouble() << "\n"
            << run.stderr_text();
        int x, y, w, h, sw, sh;
        bool whole = false;
        ASSERT_TRUE(run.on_screen(x, y, w, h, sw, sh, whole));
        EXPECT_EQ(w, 640 * c.scale);
        EXPECT_EQ(h, 480 * c.scale);
        EXPECT_TRUE(whole) << "at " << x << ", " << y << " on " << sw << " x " << sh;
        EXPECT_LE(std::abs(x - (sw - w) / 2), 1);
        EXPECT_LE(std::abs(y - (sh - h) / 2), 1);
        // The menu bar is reached and a menu opens.
        ASSERT_TRUE(run.keys({"Return"}));
        ASSERT_TRUE(run.wait_until(
            [](const Screen& s) { return lacks("Serial port")(s) && shows("Talk mode")(s); }, s,
            LONG_MS));
        int tx, ty;
        ASSERT_TRUE(s.find("File", tx, ty));
        ASSERT_TRUE(run.click(tx + 16, ty + 8));
        EXPECT_TRUE(run.wait_until(shows("Echo to file"), s, LONG_MS)) << "no File menu";
        ASSERT_TRUE(run.end(SIGTERM));
        EXPECT_EQ(run.wait_exit(LONG_MS), 0) << run.stderr_text();
    }
}

// A zoom asked for that makes the window larger than the desktop: the
// window's top left, where the title and the menu bar are, stays on the
// screen, and standard error says so and which zoom would fit.
TEST(WindowFit, AZoomTooLargeForTheDesktopKeepsTheMenuBarOnTheScreen) {
    VEXA_SKIP_WITHOUT_X_TOOLS(smoke::on_path("Xvfb") && smoke::on_path("xdotool"));
    smoke::VirtualDisplay display;
    ASSERT_TRUE(display.start(1366, 768)) << "Xvfb did not start";
    WindowRun run;
    ASSERT_TRUE(run.start(display.name(), 8)) << run.stderr_text();
    int x, y, sw, sh;
    ASSERT_TRUE(run.place(x, y, sw, sh));
    // The menu bar: its row of text and its line below, zoomed.
    EXPECT_TRUE(x >= 0 && y >= 0 && x + 640 <= sw && y + 20 * 8 <= sh)
        << "at " << x << ", " << y << " on " << sw << " x " << sh;
    const std::string err = run.stderr_text();
    EXPECT_NE(err.find("at --scale 8 (5120x3840) does not fit the desktop (1366x768); --scale 1 "
                       "would fit"),
              std::string::npos)
        << err;
    ASSERT_TRUE(run.end(SIGTERM));
    EXPECT_EQ(run.wait_exit(LONG_MS), 0) << run.stderr_text();
}

TEST_F(WindowSmoke, EveryWayOfEndingTheRunEndsWithZeroAndKeepsTheCapture) {
    struct Ending {
        const char* what;
        std::function<bool(WindowRun&)> act;
    };
    const Ending endings[] = {
        {"the window's close request", [](WindowRun& r) { return r.ask_to_close(); }},
        {"SIGTERM", [](WindowRun& r) { return r.end(SIGTERM); }},
        {"SIGHUP", [](WindowRun& r) { return r.end(SIGHUP); }},
        {"SIGINT", [](WindowRun& r) { return r.end(SIGINT); }},
    };
    const std::string capture = capture_script("CAP.TXT");
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.what);
        WindowRun run;
        ASSERT_TRUE(run.start(display_->name(), 1, capture)) << run.stderr_text();
        ASSERT_TRUE(run.wait_for_file("capturing.png", LONG_MS)) << run.stderr_text();
        // Far below the capture's block, so it is still waiting to be written.
        ASSERT_TRUE(run.send("kept to the end\r"));
        Screen s;
        ASSERT_TRUE(run.wait_until(shows("kept to the end"), s, LONG_MS));
        ASSERT_TRUE(ending.act(run));
        EXPECT_EQ(run.wait_exit(LONG_MS), 0) << run.stderr_text();
        EXPECT_EQ(e2e::slurp(run.path("CAP.TXT")), "kept to the end\r\n");
    }
}

// The display going away is an error, but what was captured is not lost.
TEST_F(WindowSmoke, LosingTheDisplayKeepsTheCapture) {
    WindowRun run;
    ASSERT_TRUE(run.start(display_->name(), 1, capture_script("LOST.TXT"))) << run.stderr_text();
    ASSERT_TRUE(run.wait_for_file("capturing.png", LONG_MS)) << run.stderr_text();
    ASSERT_TRUE(run.send("captured bytes\r"));
    Screen s;
    ASSERT_TRUE(run.wait_until(shows("captured bytes"), s, LONG_MS));
    ASSERT_TRUE(run.kill_window());
    int status = run.wait_exit(LONG_MS);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1) << "it did not end";
    EXPECT_EQ(e2e::slurp(run.path("LOST.TXT")), "captured bytes\r\n");
}

// An X server that dies under a flooding capture: the run ends with status
// 1 and one line naming the display, and nothing taken from the line is
// lost. The test holds a copy of VEXA's master of the line, so what VEXA
// did not read stays readable: the capture and the rest are what was
// written, byte for byte.
TEST(DisplayDeath, AnXServerThatDiesUnderAFloodingCaptureLosesNothing) {
    VEXA_SKIP_WITHOUT_X_TOOLS(smoke::on_path("Xvfb") && smoke::on_path("xdotool"));
    smoke::VirtualDisplay display;
    ASSERT_TRUE(display.start(1024, 768)) << "Xvfb did not start";
    WindowRun run;
    ASSERT_TRUE(run.start(display.name(), 1, capture_script("DEATH.TXT"))) << run.stderr_text();
    ASSERT_TRUE(run.wait_for_file("capturing.png", LONG_MS)) << run.stderr_text();
    E2E_COPY_MASTER(master, run.pid(), true);

    e2e::Flood flood(run.pty_path());
    const std::string capture = run.path("DEATH.TXT");
    for (int i = 0; i < LONG_MS && e2e::slurp(capture).size() < 256 * 1024; i += 10)
        ::usleep(10000);
    display.kill_server();
    // The flood goes on while VEXA ends.
    const int status = run.wait_exit(LONG_MS);
    flood.end();
    EXPECT_EQ(status, 1) << run.stderr_text();
    const std::string err = run.stderr_text();
    EXPECT_NE(err.find("lost the connection to the X display " + display.name() + "\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;

    const std::string got = e2e::slurp(capture);
    const std::size_t written = flood.written();
    EXPECT_GE(got.size(), std::size_t{256} * 1024);
    ASSERT_LE(got.size(), written) << "more captured than was sent";
    const std::string rest = e2e::read_until(master, written - got.size());
    ::close(master);
    EXPECT_EQ(got.size() + rest.size(), written) << "bytes taken from the line but not captured";
    const std::string all = got + rest;
    bool same = true;
    for (std::size_t i = 0; i < all.size() && same; ++i)
        same = all[i] == e2e::kFloodPattern[i % e2e::kFloodPattern.size()];
    EXPECT_TRUE(same) << "the capture and the rest of the line are the flood as it came";
}

// A long paste on an idle line reaches the peer whole and in order, and a
// key typed after it goes after it: from the clipboard with Shift+Insert
// (also with the key in the same batch of input as Shift+Insert) and from
// the primary selection with the middle button.
TEST_F(WindowSmoke, APasteReachesThePeerWholeAndInOrderBeforeAKeyTypedAfterIt) {
    // No 'Z' in it, so the key typed after it stands out.
    const std::string cycle = "0123456789abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXY.,";
    std::string text;
    for (std::size_t i = 0; i < 3000; ++i) text += cycle[i % cycle.size()];
    const std::string want = text + "Z";
    // Each pastes, then types Z.
    struct Case {
        const char* what;
        const char* selection;
        std::function<bool(WindowRun&)> act;
    };
    const Case cases[] = {
        {"Shift+Insert, then Z", "CLIPBOARD",
         [](WindowRun& r) { return r.keys({"shift+Insert"}) && r.type("Z"); }},
        // Both while the program is held: it takes them in one go.
        {"Shift+Insert and Z at once", "CLIPBOARD",
         [](WindowRun& r) {
             return r.end(SIGSTOP) && r.keys({"shift+Insert", "shift+z"}) && r.end(SIGCONT);
         }},
        {"the middle button, then Z", "PRIMARY",
         [](WindowRun& r) { return r.click(320, 240, 2) && r.type("Z"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        smoke::SelectionOwner owner;
        ASSERT_TRUE(owner.start(display_->name(), c.selection, text));
        WindowRun run;
        ASSERT_NO_FATAL_FAILURE(open_talk(run, 1));
        ASSERT_TRUE(c.act(run));
        const std::string got = run.receive(want.size(), LONG_MS);
        std::size_t same = 0;
        while (same < got.size() && same < want.size() && got[same] == want[same]) ++same;
        EXPECT_TRUE(got == want) << got.size() << " bytes came, not " << want.size()
                                 << "; the first " << same << " as pasted, then '"
                                 << got.substr(same, 20) << "'\n"
                                 << run.stderr_text();
        ASSERT_TRUE(run.end(SIGTERM));
        EXPECT_EQ(run.wait_exit(LONG_MS), 0) << run.stderr_text();
    }
}

TEST_F(WindowSmoke, EndingTheRunDuringTheModalPortDialogEndsWithZero) {
    const std::pair<const char*, std::function<bool(WindowRun&)>> endings[] = {
        {"the window's close request", [](WindowRun& r) { return r.ask_to_close(); }},
        {"SIGTERM", [](WindowRun& r) { return r.end(SIGTERM); }},
    };
    for (const auto& [what, act] : endings) {
        SCOPED_TRACE(what);
        WindowRun run;
        ASSERT_TRUE(run.start(display_->name(), 1)) << run.stderr_text();
        Screen s;
        ASSERT_TRUE(run.wait_until(shows("Serial port"), s, LONG_MS)) << run.look_trouble();
        ASSERT_TRUE(act(run));
        EXPECT_EQ(run.wait_exit(LONG_MS), 0) << run.stderr_text();
    }
}

}  // namespace
