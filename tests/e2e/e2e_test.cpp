// The whole program, as a user meets it: the binary, a script, a peer.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/e2e/harness.h"
#include "tests/e2e/master_copy.h"

namespace {

using e2e::Screen;
using e2e::shows;
using e2e::start_capture;
using e2e::VexaRun;

constexpr int LONG_MS = 60000;  // generous: sanitizers and two cores

// Every run opens the window at start-up and confirms the port dialog
// (`button` waits for its button).
const char opening[] = "button OK\n";

TEST(EndToEnd, ReceivedTextShowsAndTypedKeysReachThePeer) {
    VexaRun run;
    ASSERT_TRUE(run.start(std::string(opening) + "await go1\n" + shows("world") +
                          "snapshot s1.png\n"
                          "type \"hi\"\n"
                          "key Return\n" +
                          shows("worldhi") + "snapshot s2.png\nawait done\n"))
        << run.stderr_text();
    ASSERT_TRUE(run.write_peer("hello\rworld"));
    run.release("go1");
    ASSERT_TRUE(run.wait_for_file("s1.png", LONG_MS)) << run.stderr_text();
    Screen s1;
    ASSERT_TRUE(s1.load(run.path("s1.png")));
    int x, top;
    ASSERT_TRUE(s1.find("hello", x, top));
    EXPECT_EQ(s1.row(x, top, 20), "hello");
    EXPECT_EQ(s1.row(x, top + 16, 20), "world");

    ASSERT_TRUE(run.wait_for_file("s2.png", LONG_MS));
    EXPECT_EQ(run.peer_bytes(4, LONG_MS), "hi\r\n");  // CR then LF with the default options
    Screen s2;
    ASSERT_TRUE(s2.load(run.path("s2.png")));
    EXPECT_EQ(s2.row(x, top + 16, 20), "worldhi");  // local echo on the current line
    run.release("done");
    EXPECT_EQ(run.wait_exit(LONG_MS), 0) << run.stderr_text();
    EXPECT_EQ(run.rest_of_peer(LONG_MS), "");
}

}  // namespace

namespace {

TEST(EndToEnd, WithoutTheResourceFileTheFatalAlertShowsAndTheExitFails) {
    VexaRun run;
    // The script holds until the test has seen the pseudo-terminal's path.
    ASSERT_TRUE(run.start(shows("Fatal Error !") + "snapshot fatal.png\nawait done\n",
                          {"--rsc-dir", "/nonexistent"}));
    ASSERT_TRUE(run.wait_for_file("fatal.png", LONG_MS)) << run.stderr_text();
    Screen s;
    ASSERT_TRUE(s.load(run.path("fatal.png")));
    int x, top;
    EXPECT_TRUE(s.find("Fatal Error !", x, top));
    EXPECT_TRUE(s.find("Vexa.rsc", x, top));
    run.release("done");
    int status = run.wait_exit(LONG_MS);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1);
}

// --size takes what the dialogs fit on and the screen can hold, and says
// which bound a refused size is past.
TEST(EndToEnd, ScreenSizesOutsideTheBoundsAreRefused) {
    char templ[] = "/tmp/vexa-size-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    const std::string dir = templ;
    std::ofstream(dir + "/script.txt") << "snapshot small.png\n";
    struct Case {
        const char* size;
        int status;
        const char* says;
    } cases[] = {
        {"439x480", 2, "too small: the dialogs need at least 440x368"},
        {"640x367", 2, "too small"},
        {"4097x480", 2, "too large: the screen holds at most 4096x4096"},
        {"640x99999", 2, "too large"},
        {"440x368", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string err;
        EXPECT_EQ(e2e::run_vexa(dir,
                                {"--headless", "--com1", "loopback", "--rsc-dir", VEXA_BINARY_DIR,
                                 "--script", dir + "/script.txt", "--size", c.size},
                                "", err, LONG_MS),
                  c.status)
            << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
    Screen s;
    ASSERT_TRUE(s.load(dir + "/small.png"));
    EXPECT_EQ(s.width(), 440);
    EXPECT_EQ(s.height(), 368);
    std::filesystem::remove_all(dir);
}

// The menus drop down under the pointer, light the enabled item it rests
// on (never a disabled one) and go when it moves away; the script's menu
// command still chooses.
TEST(EndToEnd, MenusDropDownUnderThePointerAndGoWhenItLeaves) {
    VexaRun run;
    // The File title's middle, then its first and third items (the third,
    // Stop echo, disabled while no capture runs), then below it all.
    ASSERT_TRUE(run.start(std::string(opening) +
                          "move 88 9\n"
                          "snapshot down.png\n"
                          "move 100 59\n"
                          "snapshot disabled.png\n"
                          "move 100 27\n"
                          "snapshot lit.png\n"
                          "move 100 300\n"
                          "snapshot gone.png\n"
                          "menu Settings \"Line options...\"\n" +
                          shows("Show what you type and send") +
                          "snapshot options.png\n"
                          "button Cancel\n"
                          "await done\n"))  // held until the test has the pseudo-terminal
        << run.stderr_text();
    run.release("done");
    EXPECT_EQ(run.wait_exit(LONG_MS), 0) << run.stderr_text();
    Screen down, disabled, lit, gone, options;
    ASSERT_TRUE(down.load(run.path("down.png")));
    ASSERT_TRUE(disabled.load(run.path("disabled.png")));
    ASSERT_TRUE(lit.load(run.path("lit.png")));
    ASSERT_TRUE(gone.load(run.path("gone.png")));
    ASSERT_TRUE(options.load(run.path("options.png")));
    int x, top;
    EXPECT_TRUE(down.find("Echo to file...", x, top));
    EXPECT_TRUE(down.find("Close window", x, top));
    EXPECT_EQ(top, 35);
    auto same = [](const Screen& a, const Screen& b) {
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) return false;
        return true;
    };
    EXPECT_TRUE(same(down, disabled)) << "a disabled item lit up";
    EXPECT_FALSE(lit.find("Echo to file...", x, top)) << "the item under the pointer is not lit";
    EXPECT_TRUE(lit.find("Close window", x, top));
    EXPECT_FALSE(gone.find("Close window", x, top)) << "the menu stayed down";
    EXPECT_TRUE(gone.find("Talk mode", x, top));
    EXPECT_TRUE(options.find("Show what you type and send", x, top));
}

// A long paste goes out whole, each line end as Return (CR, then LF with
// the default options), however many more keys than the keyboard buffer's
// 16 it holds; what code page 437 cannot carry is left out and counted once.
TEST(EndToEnd, APastedTextArrivesWholeAtThePeer) {
    std::vector<std::string> lines;
    std::string expected;
    for (int i = 0; i < 4; ++i) {
        std::string line;
        for (int j = 0; line.size() < 900; ++j)
            line += "line " + std::to_string(i) + " word " + std::to_string(j) + " ";
        lines.push_back(line);
        expected += line + (i < 3 ? "\r\n" : "");
    }
    lines[1] += "\xE2\x82\xAC caf\xC3\xA9 \xE2\x82\xAC";  // two euro signs, one e acute
    expected.insert(expected.find("\r\n", lines[0].size() + 2), " caf\x82 ");
    // Pasted while the port dialog is up: the keys wait for the talk loop to
    // take them.
    std::string script = shows("Serial port") + "paste";
    for (const std::string& l : lines) script += " \"" + l + "\"";
    script += "\nbutton OK\nawait done\n";
    VexaRun run;
    ASSERT_TRUE(run.start(script)) << run.stderr_text();
    std::string got;
    for (int i = 0; i < 600 && got.size() < expected.size(); ++i) got += run.read_peer(100);
    run.release("done");
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(run.wait_exit(LONG_MS), 0) << run.stderr_text();
    std::string err = run.stderr_text();
    const std::string said = "2 pasted characters are not in code page 437 and left out";
    EXPECT_NE(err.find(said), std::string::npos) << err;
    EXPECT_EQ(err.find(said), err.rfind(said)) << err;
}

TEST(EndToEnd, CaptureHoldsTheConversationByteForByte) {
    VexaRun run;
    // What came shows (the window leaves out the control character and the
    // braces) before the keys are typed, and the keys' echo before the
    // capture stops.
    const std::string sharp_s = "\xC3\x9F";  // 0xE1 on the screen, in the script's UTF-8
    ASSERT_TRUE(run.start(std::string(opening) + start_capture("CAP.TXT") +
                          "snapshot ready.png\n"
                          "await go1\n" +
                          shows(sharp_s + "x") +
                          "type \"ab\"\n"
                          "key Return\n" +
                          shows(sharp_s + "xab") + "menu File \"Stop echo\"\n" +
                          shows("Talk mode") +
                          "snapshot done.png\n"
                          "await done\n"))
        << run.stderr_text();
    static const char sent[] = "line one\r\nline two\r\x01\xE1{x}";
    ASSERT_TRUE(run.wait_for_file("ready.png", LONG_MS)) << run.stderr_text();  // capturing
    ASSERT_TRUE(run.write_peer(std::string(sent, sizeof sent - 1)));
    run.release("go1");
    EXPECT_EQ(run.peer_bytes(4, LONG_MS), "ab\r\n");
    run.release("done");
    EXPECT_EQ(run.wait_exit(LONG_MS), 0) << run.stderr_text();
    // Received bytes unchanged, an LF after each received CR; typed keys
    // with local echo, the typed CR followed by the LF sent after it.
    static const char captured[] = "line one\r\n\nline two\r\n\x01\xE1{x}ab\r\n";
    EXPECT_EQ(e2e::slurp(run.path("CAP.TXT")), std::string(captured, sizeof captured - 1));
    EXPECT_EQ(run.rest_of_peer(LONG_MS), "");
}

// What the script does after a paste comes after the pasted text: a key
// goes out behind it, and a quit (the script's, or its end) waits until
// the paste has been taken; on an idle line, and straight after the port
// dialog's button, while the dialog may still be up. A paste before the
// dialog's button waits for the accessory, and the button still comes.
// The test holds a copy of VEXA's master of the line, so nothing VEXA sent
// is lost when it ends; a mark written through that copy once VEXA has
// ended comes after all of it, so the peer's bytes up to the mark are
// exactly what VEXA sent.
TEST(EndToEnd, WhatComesAfterAPasteWaitsForIt) {
    struct Run {
        std::string what;
        std::string script;
        std::string peer_gets;
    };
    const Run afters[] = {
        {"a key", "paste \"hello world\" \"second\"\nkey x\n", "hello world\r\nsecondx"},
        {"a quit", "paste \"bye now\"\nquit\n", "bye now"},
        {"the end of the script", "wait 100\npaste \"the end\"\n", "the end"},
    };
    const Run starts[] = {
        {"on an idle line", std::string(opening) + "await go\nkey ctrl-a\n", "\x01"},
        {"after a dialog", std::string("await go\n") + opening, ""},
    };
    std::vector<Run> runs;
    for (const Run& start : starts)
        for (const Run& after : afters)
            runs.push_back({start.what + ": " + after.what, start.script + after.script,
                            start.peer_gets + after.peer_gets});
    // The paste may come before the dialog is up (the accessory's message
    // wait ends with its first key queued, which the dialog must not take),
    // or while it waits for its button.
    runs.push_back({"before the dialog's button: the end of the script",
                    "await go\npaste \"after the dialog\"\n" + std::string(opening),
                    "after the dialog"});
    runs.push_back(
        {"while the dialog is up: its button, then the end of the script",
         "await go\n" + e2e::shows("Serial port") + "paste \"after the dialog\"\n" + opening,
         "after the dialog"});
    const std::string mark = "<the end of the line>";
    for (const Run& r : runs) {
        SCOPED_TRACE(r.what);
        VexaRun run;
        ASSERT_TRUE(run.start(r.script)) << run.stderr_text();
        E2E_COPY_MASTER(master, run.pid(), false);
        run.release("go");
        EXPECT_EQ(run.wait_exit(LONG_MS), 0) << run.stderr_text();
        EXPECT_TRUE(e2e::write_all(master, mark, LONG_MS));
        EXPECT_EQ(run.peer_through(mark, LONG_MS), r.peer_gets + mark);
        ::close(master);
    }
}

TEST(EndToEnd, QuittingDuringACaptureKeepsEveryByte) {
    VexaRun run;
    ASSERT_TRUE(run.start(std::string(opening) + start_capture("KEEP.TXT") +
                          "snapshot ready.png\n"
                          "await go1\n" +
                          shows("short text")))  // the script ends with the capture running
        << run.stderr_text();
    ASSERT_TRUE(run.wait_for_file("ready.png", LONG_MS)) << run.stderr_text();
    ASSERT_TRUE(run.write_peer("short text, far below one block"));
    run.release("go1");
    EXPECT_EQ(run.wait_exit(LONG_MS), 0) << run.stderr_text();
    EXPECT_EQ(e2e::slurp(run.path("KEEP.TXT")), "short text, far below one block");
}

}  // namespace

namespace {

// Runs a script after the opening, feeding the peer's bytes in steps: the
// script's `await stepN` lines wait for each step's bytes to be written.
struct Session {
    VexaRun run;
    bool begin(const std::string& script, const std::vector<std::string>& extra = {}) {
        return run.start(std::string(opening) + script, extra);
    }
    // Starts with a typed Ctrl-A (sent, never shown) and waits until it has
    // reached the peer: the talk loop runs by then, and the redraw after the
    // port dialog is done, so what the peer sends next is drawn by the talk
    // loop itself.
    bool begin_talking(const std::string& script) {
        return begin("key ctrl-a\n" + script) && run.wait_peer("\x01", LONG_MS);
    }
    void feed(const std::string& step, const std::string& bytes) {
        ASSERT_TRUE(run.write_peer(bytes));
        run.release(step);
    }
    Screen snapshot(const std::string& name) {
        Screen s;
        EXPECT_TRUE(run.wait_for_file(name, LONG_MS)) << run.stderr_text();
        EXPECT_TRUE(s.load(run.path(name)));
        return s;
    }

    // Script lines for snapshots taken one at a time, as look_until asks.
    static std::string looks(const std::string& name) {
        std::string script;
        for (int i = 0; i < kLooks; ++i) {
            std::string look = name + std::to_string(i);
            script += "await " + look + "\nsnapshot " + look + ".png\n";
        }
        return script;
    }
    // Takes the snapshots of looks(name) until one shows what shows() wants,
    // as a user watches the window, then lets the script run past the rest.
    // Returns the last one taken.
    template <typename Shows>
    Screen look_until(const std::string& name, Shows shows) {
        Screen s;
        int i = 0;
        for (; i < kLooks; ++i) {
            std::string look = name + std::to_string(i);
            run.release(look);
            s = snapshot(look + ".png");
            if (shows(s)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (++i; i < kLooks; ++i) run.release(name + std::to_string(i));
        return s;
    }
    static constexpr int kLooks = 300;  // 30 s and more of looking
};

// The rows of the window's text, found by its first line.
std::vector<std::string> rows_from(const Screen& s, const std::string& first, int count,
                                   int width = 20) {
    int x, top;
    std::vector<std::string> rows;
    if (!s.find(first, x, top)) return rows;
    for (int k = 0; k < count; ++k) rows.push_back(s.row(x, top + 16 * k, width));
    return rows;
}

TEST(EndToEnd, TextAddedAboveTheNewLineInOneDrainShows) {
    Session s;
    ASSERT_TRUE(s.begin_talking("await step1\n" + Session::looks("a")));
    s.feed("step1", "abc\r");
    int x, top;
    Screen a = s.look_until("a", [&](const Screen& sc) { return sc.find("abc", x, top); });
    EXPECT_TRUE(a.find("abc", x, top));
    EXPECT_EQ(s.run.wait_exit(LONG_MS), 0);
}

TEST(EndToEnd, LastRowEndedInOneDrainScrollsWithItsText) {
    Session s;
    std::string lines;
    for (int i = 1; i <= 9; ++i) lines += "L" + std::to_string(i) + "\r";
    ASSERT_TRUE(s.begin_talking("await step1\n" + Session::looks("b") + "await step2\n" +
                                Session::looks("c")));
    s.feed("step1", lines);  // the current line is now the window's last row
    s.look_until("b", [](const Screen& sc) {
        std::vector<std::string> rows = rows_from(sc, "L1", 10);
        return rows.size() == 10 && rows[8] == "L9";
    });
    s.feed("step2", "tail\r");
    const std::vector<std::string> want = {"L2", "L3", "L4", "L5",   "L6",
                                           "L7", "L8", "L9", "tail", ""};
    Screen b = s.look_until("c", [&](const Screen& sc) { return rows_from(sc, "L2", 10) == want; });
    EXPECT_EQ(rows_from(b, "L2", 10), want);
    EXPECT_EQ(s.run.wait_exit(LONG_MS), 0);
}

TEST(EndToEnd, SeveralBackspacesInOneDrainLeaveNoStaleCharacters) {
    Session s;
    ASSERT_TRUE(s.begin_talking("await step1\n" + Session::looks("c") + "await step2\n" +
                                Session::looks("d")));
    s.feed("step1", "top\rabcde");
    s.look_until("c", [](const Screen& sc) {
        std::vector<std::string> rows = rows_from(sc, "top", 2);
        return rows.size() == 2 && rows[1] == "abcde";
    });
    s.feed("step2", "\b\b\x7f");
    // The whole row: "ab", the cursor bar's cell, then blanks to the edge.
    // Only the bar's 16 pixels are left in its cell.
    int x = 0, top = 0;
    auto erased = [&](const Screen& sc) {
        return sc.find("top", x, top) &&
               sc.cells(x, top + 16, 20) == "ab?" + std::string(17, ' ') &&
               sc.ink(x + 16, top + 16, 8, 16) == 16;
    };
    Screen c = s.look_until("d", erased);
    ASSERT_TRUE(c.find("top", x, top));
    EXPECT_EQ(c.cells(x, top + 16, 20), "ab?" + std::string(17, ' '));
    EXPECT_EQ(c.ink(x + 16, top + 16, 8, 16), 16);
    EXPECT_EQ(s.run.wait_exit(LONG_MS), 0);
}

TEST(EndToEnd, CharacterInTheLastVisibleColumnShows) {
    Session s;
    ASSERT_TRUE(s.begin_talking("await step1\n" + Session::looks("d")));
    s.feed("step1", "top\r12345678901234567890");  // the window has 20 columns
    auto full = [](const Screen& sc) {
        std::vector<std::string> rows = rows_from(sc, "top", 2);
        return rows.size() == 2 && rows[1] == "12345678901234567890";
    };
    Screen d = s.look_until("d", full);
    std::vector<std::string> rows = rows_from(d, "top", 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], "12345678901234567890");
    EXPECT_EQ(s.run.wait_exit(LONG_MS), 0);
}

TEST(EndToEnd, ManyLineEndsInOneDrainJumpToTheNewestLines) {
    Session s;
    std::string lines;
    for (int i = 1; i <= 200; ++i) lines += "N" + std::to_string(i) + "\r";
    ASSERT_TRUE(s.begin_talking("await step1\n" + Session::looks("e")));
    s.feed("step1", lines);
    const std::vector<std::string> want = {"N192", "N193", "N194", "N195", "N196",
                                           "N197", "N198", "N199", "N200", ""};
    Screen e =
        s.look_until("e", [&](const Screen& sc) { return rows_from(sc, "N192", 10) == want; });
    EXPECT_EQ(rows_from(e, "N192", 10), want);
    EXPECT_EQ(s.run.wait_exit(LONG_MS), 0);
}

// A dialog opened and cancelled twice: a program still talking would have
// drawn what waited on the line before the second one opened.
std::string two_dialogs() {
    std::string once = "menu Settings \"Line options...\"\n" + shows("Line options") +
                       "button Cancel\n" + shows("Settings");
    return once + once;
}

TEST(EndToEnd, TheEndKeyStopsTalkingWhileCtrlZIsSentAsAKey) {
    Session s;
    ASSERT_TRUE(
        s.begin("key ctrl-z\n"
                "await step1\n" +
                shows("still talking") +
                "snapshot f1.png\n"
                "altnum 26\n"
                "await step2\n" +
                two_dialogs() + shows("still talking") + "snapshot f2.png\n"));
    s.feed("step1", "still talking\r");
    Screen f1 = s.snapshot("f1.png");
    int x, top;
    EXPECT_TRUE(f1.find("still talking", x, top));
    // Ctrl-Z went out as a key; the end key too, before the loop ended.
    EXPECT_EQ(s.run.peer_bytes(2, LONG_MS), "\x1A\x1A");
    s.feed("step2", "not shown\r");
    Screen f2 = s.snapshot("f2.png");
    EXPECT_FALSE(f2.find("not shown", x, top));
    EXPECT_TRUE(f2.find("still talking", x, top));  // the window stays open
    EXPECT_EQ(s.run.wait_exit(LONG_MS), 0);
    EXPECT_EQ(s.run.rest_of_peer(LONG_MS), "");
}

}  // namespace

namespace {

TEST(EndToEnd, TransmittedFilesArriveLineByLine) {
    Session s;
    // The second file is chosen once the first has gone out whole and the
    // window is back in talk mode.
    const std::string choose = "menu File \"Send file...\"\n" + shows("Select a file");
    ASSERT_TRUE(s.begin("await files\n" + choose +
                        "type \"ONE.TXT\"\n"
                        "button OK\n"
                        "await sent1\n" +
                        shows("Talk mode") + choose +
                        "key Esc\n"
                        "type \"TWO.TXT\"\n"
                        "button OK\n"
                        "await sent2\n"));
    // TABs, CR LF line ends and an empty last line (the file ends with its
    // line end), then a file whose last line has no LF.
    {
        std::ofstream one(s.run.path("ONE.TXT"), std::ios::binary);
        one << "a\tb\r\n\tindented\r\n\r\nend\r\n";
        std::ofstream two(s.run.path("TWO.TXT"), std::ios::binary);
        two << "first\nlast without LF";
    }
    s.run.release("files");
    const std::string one =
        "a       b\r\n"
        "        indented\r\n"
        "\r\n"
        "end\r\n"
        "\r\n";  // the empty line after the last LF
    EXPECT_EQ(s.run.peer_bytes(one.size(), LONG_MS), one);
    s.run.release("sent1");
    const std::string two = "first\r\nlast without LF\r\n";
    EXPECT_EQ(s.run.peer_bytes(two.size(), LONG_MS), two);
    s.run.release("sent2");
    EXPECT_EQ(s.run.wait_exit(LONG_MS), 0) << s.run.stderr_text();
    EXPECT_EQ(s.run.rest_of_peer(LONG_MS), "");
}

// Echo mode on; the menu's title is shown plain again once the choice has
// been dealt with.
const std::string echo_on =
    "menu Settings \"Line options...\"\n"
    "button On\n"
    "button OK\n" +
    shows("Settings");

TEST(EndToEnd, EchoModeWithAPeerThatEchoes) {
    Session s;
    // A typed character shows once its echo came back; the last one typed
    // shows after any echo of those before that was not used up.
    ASSERT_TRUE(s.begin(echo_on + "await peer\n" + "type \"xyz\"\n" + shows("xyz") +
                        "type \"!\"\n" + shows("xyz!") + "snapshot g.png\nawait done\n"));
    s.run.echo_peer(true);
    s.run.release("peer");
    Screen g = s.snapshot("g.png");
    int x, top;
    EXPECT_TRUE(g.find("xyz!", x, top));           // shown once, by local echo
    EXPECT_FALSE(g.find("xyzx", x, top));          // the echoes are used up
    EXPECT_FALSE(g.find("did not come", x, top));  // no alert
    EXPECT_EQ(s.run.peer_bytes(4, LONG_MS), "xyz!");
    s.run.release("done");
    EXPECT_EQ(s.run.wait_exit(LONG_MS), 0) << s.run.stderr_text();
}

TEST(EndToEnd, EchoModeWithAPeerThatDoesNotEchoAsksTheUser) {
    Session s;
    // Each alert comes once the echo has been waited for; the window shows
    // what was typed once it is drawn again without the alert.
    const std::string alert = shows("did not come");
    ASSERT_TRUE(s.begin(echo_on + "type \"a\"\n" + alert + "snapshot alert.png\n" +
                        "button Again\n" + alert +  // sent once more, still no echo
                        "button \"Go on\"\n"
                        "type \"b\"\n" +
                        alert +
                        "button Stop\n"  // echo mode off from here
                        "type \"c\"\n" +
                        shows("abc") + "snapshot after.png\nawait done\n"));
    Screen shown = s.snapshot("alert.png");
    int x, top;
    EXPECT_TRUE(shown.find("did not come", x, top));
    Screen after = s.snapshot("after.png");
    EXPECT_FALSE(after.find("did not come", x, top));
    EXPECT_TRUE(after.find("abc", x, top));
    EXPECT_EQ(s.run.peer_bytes(4, LONG_MS), "aabc");
    s.run.release("done");
    EXPECT_EQ(s.run.wait_exit(LONG_MS), 0) << s.run.stderr_text();
    EXPECT_EQ(s.run.rest_of_peer(LONG_MS), "");
}

TEST(EndToEnd, ClosingAndReopeningTheWindowStartsAnew) {
    Session s;
    // The File title is shown plain again once the window is closed.
    ASSERT_TRUE(s.begin("await step1\n" + shows("before closing") + "menu File \"Close window\"\n" +
                        shows("File") +
                        "snapshot closed.png\n"
                        "menu Desk Vexa\n"
                        "button OK\n"
                        "await step2\n" +
                        shows("after reopening") + "snapshot reopened.png\n"));
    s.feed("step1", "before closing\r");
    Screen closed = s.snapshot("closed.png");
    int x, top;
    EXPECT_FALSE(closed.find("before closing", x, top));
    s.feed("step2", "after reopening\r");
    Screen reopened = s.snapshot("reopened.png");
    EXPECT_TRUE(reopened.find("after reopening", x, top));
    EXPECT_FALSE(reopened.find("before closing", x, top));  // a new window, a new text
    EXPECT_EQ(s.run.wait_exit(LONG_MS), 0) << s.run.stderr_text();
}

TEST(EndToEnd, FloodWithCaptureLosesNothing) {
    Session s;
    // 1 MB and more of printable text with CR, LF and CR LF line ends.
    std::string flood;
    std::string expected;
    for (int i = 0; flood.size() < (1u << 20) + 1000; ++i) {
        std::string line = "line " + std::to_string(i) + " of the flood, some text";
        const char* end = i % 3 == 0 ? "\r" : i % 3 == 1 ? "\n" : "\r\n";
        flood += line + end;
        expected += line + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r\n\n");
    }
    // Its last line starts a line of the window (an LF alone starts none),
    // and the capture stops once it shows: all of the flood was read.
    flood += "\rthe flood ends\r";
    expected += "\r\nthe flood ends\r\n";
    ASSERT_TRUE(s.begin(start_capture("FLOOD.TXT") +
                        "snapshot ready.png\n"
                        "await flooded\n" +
                        shows("the flood ends") + "menu File \"Stop echo\"\n" + shows("Talk mode") +
                        "snapshot flood.png\n"));
    ASSERT_TRUE(s.run.wait_for_file("ready.png", LONG_MS)) << s.run.stderr_text();
    ASSERT_TRUE(s.run.write_peer(flood));
    s.run.release("flooded");
    s.snapshot("flood.png");
    EXPECT_EQ(s.run.wait_exit(LONG_MS), 0) << s.run.stderr_text();
    std::string captured = e2e::slurp(s.run.path("FLOOD.TXT"));
    EXPECT_EQ(captured.size(), expected.size());
    EXPECT_TRUE(captured == expected);
}

}  // namespace

namespace {

TEST(EndToEnd, TheCursorBarIsWholeAgainAfterADialogCoveredIt) {
    Session s;
    // The dialog's box covers the third row's left end. Once the menu's
    // title is plain again the window is drawn again, and its bar after.
    ASSERT_TRUE(s.begin(
        "type \"hi\"\n"
        "key Return\n"
        "type \"yo\"\n"
        "key Return\n"
        "menu Settings \"Line options...\"\n" +
        shows("Line options") + "button Cancel\n" + shows("Settings") + Session::looks("bar")));
    // The bar of the empty third row: one pixel right of its cell's left
    // edge, the cell's full height.
    int x = 0, top = 0;
    auto bar_lit = [&](const Screen& sc) {
        int lit = 0;
        if (sc.find("hi", x, top))
            for (int y = top + 32; y < top + 48; ++y) lit += sc.pixel(x + 1, y);
        return lit;
    };
    Screen bar = s.look_until("bar", [&](const Screen& sc) { return bar_lit(sc) == 16; });
    ASSERT_TRUE(bar.find("hi", x, top));
    EXPECT_EQ(bar_lit(bar), 16);
    EXPECT_EQ(s.run.wait_exit(LONG_MS), 0) << s.run.stderr_text();
}

}  // namespace

namespace {

// A capture that reaches the file-size limit (ulimit -f) is a failed write
// like a full disk: the alert shows, the capture stops with what fitted, and
// the program talks on.
TEST(EndToEnd, ACaptureAtTheFileSizeLimitIsToldAndTheProgramRunsOn) {
    constexpr long kLimit = 64 * 1024;
    Session s;
    s.run.limit_file_size(kLimit);
    ASSERT_TRUE(s.begin(start_capture("BIG.TXT") +
                        "snapshot ready.png\n"
                        "await flooded\n"
                        "button OK\n"  // the write-failure alert; nothing else offers OK now
                        "await step2\n" +
                        shows("still talking") + "snapshot after.png\n"));
    std::string flood;
    for (int i = 0; flood.size() < 3 * kLimit; ++i)
        flood += "line " + std::to_string(i) + " past the limit\n";
    ASSERT_TRUE(s.run.wait_for_file("ready.png", LONG_MS)) << s.run.stderr_text();
    // The alert stops the reading until the script answers it: the flood
    // can only be written whole once the script has been let go.
    s.run.release("flooded");
    ASSERT_TRUE(s.run.write_peer(flood));
    s.feed("step2", "\rstill talking\r");
    Screen after = s.snapshot("after.png");
    int x, top;
    EXPECT_TRUE(after.find("still talking", x, top));
    EXPECT_TRUE(after.find("Talk mode", x, top));  // the capture has stopped
    EXPECT_EQ(s.run.wait_exit(LONG_MS), 0) << s.run.stderr_text();
    std::string captured = e2e::slurp(s.run.path("BIG.TXT"));
    EXPECT_EQ(captured.size(), static_cast<std::size_t>(kLimit));
    EXPECT_TRUE(captured == flood.substr(0, captured.size()));
}

}  // namespace
