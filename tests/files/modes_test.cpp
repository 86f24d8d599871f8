// Capture and transmit on the real headless host: the file selector, the
// alerts, the menu items, the info line and the files themselves.
#include "files/modes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "common/globals.h"
#include "common/rsc_ids.h"
#include "dialogs/driver.h"
#include "dialogs/settings.h"
#include "files/paths.h"
#include "files/transfer.h"
#include "host/display/display.h"
#include "host/dos/dos_test_hooks.h"
#include "host/trace.h"
#include "tests/files/temp_dir.h"
#include "tests/support/gem_input.h"
#include "tests/support/host_fixture.h"
#include "view/ring.h"
#include "view/view.h"

namespace {

using vexa_test::push_key;
using vexa_test::read_file;
using vexa_test::write_file;

constexpr uint16_t kReturn = 0x1C0D;

// The -1 defaults mean "never drawn": drawn_at returns them when no text matched, so a test checks
// x >= 0 before it clicks there.
struct Point {
    int16_t x = -1, y = -1;
};

// The host and the application are started once for the suite, so globals such as the menu,
// view_state and selector_dir outlive each test, and SetUp puts back the ones the next test relies
// on. Keys and clicks are queued before the call that opens a modal, because start_capture,
// start_transmit and stop_capture return only when their modals have ended.
class Modes : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        vexa_test::start_headless_host();
        ASSERT_EQ(app_init(), 1);
        wind_update(END_UPDATE);
    }
    void SetUp() override {
        // Every modal must have had its input: a wait with nothing queued
        // would have asked the host to quit, and every later modal would end.
        ASSERT_FALSE(host::quit_requested());
        // The constructor changes the working directory, so this must come before a test touches a
        // "C:NAME" file.
        dir = std::make_unique<vexa_test::TempDir>();
        // With no folder part, this joins with a chosen NAME to "C:NAME", which lies in the
        // working directory.
        std::strcpy(selector_dir, "C:*.*");
        selector_name[0] = 0;
        host::events().clear();
        host::trace_clear();
        // A test that ends by quitting (files_shutdown) leaves the menu as
        // its mode had it: every test starts from the talk menu.
        enable_menu_item(MENU_CAPTURE_START);
        disable_menu_item(MENU_CAPTURE_STOP);
        enable_menu_item(MENU_TRANSMIT_START);
        disable_menu_item(MENU_TRANSMIT_STOP);
    }
    void TearDown() override {
        // The limits go first: files_shutdown writes out bytes still waiting, and a limit left by
        // the test would make that fail.
        host::dos_test::clear_limits();
        push_key(kReturn);  // for an alert a failing test may still bring up
        // Ends a mode that a failed assertion left running, so the next test does not start with
        // the shared transfer file still open.
        files_shutdown();
        host::events().clear();
        EXPECT_EQ(capture_active, 0);
        EXPECT_EQ(transmit_active, 0);
        EXPECT_EQ(transfer_file.is_open, 0);
        // The folder goes last, since files_shutdown may still write into it.
        dir.reset();
    }

    // The user picks `name` in the selector and presses Return.
    static void choose(const char* name) {
        // Return accepts the name already standing in the selector's field, so no typing has to be
        // queued.
        std::strcpy(selector_name, name);
        push_key(kReturn);
    }
    static void answer_return() { push_key(kReturn); }
    static void click(Point p) { vexa_test::push_click(p.x, p.y); }

    // Where a text was last drawn (inside its button), from the recorded calls.
    static Point drawn_at(const std::string& label) {
        // Each match overwrites p, so the latest drawing wins. A record "v_gtext 1 100 50" gives
        // the click point 108, 52.
        Point p;
        for (const std::string& line : host::trace_lines()) {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test.
            if (line.rfind("v_gtext ", 0) != 0 || line.find(label) == std::string::npos) continue;
            int h, x, y;
            if (std::sscanf(line.c_str(), "v_gtext %d %d %d", &h, &x, &y) == 3) {
                // Within a label's button whether y is its top or its baseline.
                p.x = static_cast<int16_t>(x + 8);
                p.y = static_cast<int16_t>(y + 2);
            }
        }
        return p;
    }

    // The alerts shown since the last trace_clear, by number.
    static std::vector<int> alerts_shown() {
        // The numbers come in the order of showing, and an alert shown twice is listed twice.
        // Comparing with a vector of one element therefore proves that this alert came up once and
        // no other did.
        std::vector<int> shown;
        for (const std::string& line : host::trace_lines()) {
            if (line.rfind("form_alert ", 0) != 0) continue;
            for (int n = 0; n <= 6; ++n)
                if (line.find(alert_text(static_cast<int16_t>(n))) != std::string::npos)
                    shown.push_back(n);
        }
        return shown;
    }
    static std::size_t selectors_shown() { return host::trace_count("fsel_input"); }

    static bool disabled(int16_t item) { return (menu_tree[item].ob_state & DISABLED) != 0; }
    // Items 17, 19, 20, 21 as a string of 'e'nabled and 'd'isabled.
    static std::string menu() {
        // The order is capture start, capture stop, transmit start, transmit stop: "eded" while
        // idle, "dedd" while capturing, "ddde" while transmitting.
        std::string s;
        for (int16_t item :
             {MENU_CAPTURE_START, MENU_CAPTURE_STOP, MENU_TRANSMIT_START, MENU_TRANSMIT_STOP})
            s += disabled(item) ? 'd' : 'e';
        return s;
    }
    static const char* last_info() {
        // The result is one of these three pointers, or null when no such text was set since the
        // last trace_clear. Tests compare it with info_talk and the others by address, not by
        // content.
        const char* texts[] = {info_talk, info_capture, info_transmit};
        const char* last = nullptr;
        for (const std::string& line : host::trace_lines()) {
            if (line.rfind("wind_set ", 0) != 0) continue;
            for (const char* t : texts)
                if (line.find(std::string("\"") + t + "\"") != std::string::npos) last = t;
        }
        return last;
    }
    // Covers the flags and the menu only; whether transfer_file was closed is a separate check in
    // the tests that need it.
    void expect_idle() {
        EXPECT_EQ(capture_active, 0);
        EXPECT_EQ(transmit_active, 0);
        EXPECT_EQ(menu(), "eded");
    }

    // A failed assertion here returns from this helper only, and the test body carries on after
    // it.
    void start_capture_into(const char* name) {
        choose(name);
        start_capture();
        ASSERT_EQ(capture_active, 1);
    }
    static void capture(const std::string& bytes) {
        // The cast hands over bytes from 128 up as 128 to 255, where a signed char would give a
        // negative number.
        for (char c : bytes) capture_byte(static_cast<unsigned char>(c));
    }
    static std::string some_bytes(std::size_t n) {
        std::string s;
        // As 37 is odd, each run of 256 bytes holds every value once, control bytes and NUL
        // included. k / 256 shifts each run by one (k = 0 gives 0, k = 256 gives 1), so a lost or
        // repeated run shows up in the comparison.
        for (std::size_t k = 0; k < n; ++k) s += static_cast<char>((k * 37 + k / 256) & 0xFF);
        return s;
    }

    // Held by pointer so that TearDown decides when the folder disappears, after the transfer file
    // has been closed.
    std::unique_ptr<vexa_test::TempDir> dir;
};

TEST_F(Modes, CaptureWritesEveryByteAndStopRestoresTalk) {
    // Any column but 0 will do; it makes the check for 0 below prove that starting a capture
    // scrolls back.
    view_state.first_col = 12;
    start_capture_into("CAP.TXT");
    EXPECT_EQ(menu(), "dedd");
    EXPECT_EQ(last_info(), info_capture);
    EXPECT_EQ(view_state.first_col, 0);
    // 1500 bytes are two blocks of 512 and 476 more, so the test covers both the writes during the
    // capture and the final flush in stop_capture.
    const std::string bytes = some_bytes(1500);
    capture(bytes);
    stop_capture();
    expect_idle();
    EXPECT_EQ(last_info(), info_talk);
    EXPECT_EQ(transfer_file.is_open, 0);
    // Comparing inside EXPECT_TRUE keeps 1500 raw bytes out of a failure message.
    EXPECT_TRUE(read_file(dir->file("CAP.TXT")) == bytes);
    EXPECT_TRUE(alerts_shown().empty());
}

TEST_F(Modes, ACaptureOfNothingLeavesAnEmptyFile) {
    start_capture_into("EMPTY.TXT");
    stop_capture();
    // read_file fails the test when the file is missing, so this also proves that the file was
    // created.
    EXPECT_EQ(read_file(dir->file("EMPTY.TXT")), "");
}

// The first half does double duty: its alert also draws the buttons, and the second half takes the
// place to click from that drawing.
TEST_F(Modes, AnExistingFileIsKeptOnButtonOneAndReplacedOnTwo) {
    write_file(dir->file("OLD.TXT"), "precious");
    choose("OLD.TXT");
    // The queue is used up in order: the Return from choose closes the selector, this one the
    // alert.
    answer_return();  // button 1: keep it
    start_capture();
    EXPECT_EQ(alerts_shown(), std::vector<int>{ALERT_FILE_EXISTS});
    expect_idle();
    EXPECT_EQ(transfer_file.is_open, 0);
    EXPECT_EQ(read_file(dir->file("OLD.TXT")), "precious");

    Point replace = drawn_at("Replace");
    ASSERT_GE(replace.x, 0) << "the alert's second button was not drawn";
    // Must come after drawn_at, which reads the trace; the count of alerts then starts afresh.
    host::trace_clear();
    choose("OLD.TXT");
    click(replace);
    start_capture();
    EXPECT_EQ(alerts_shown(), std::vector<int>{ALERT_FILE_EXISTS});
    ASSERT_EQ(capture_active, 1);
    EXPECT_EQ(read_file(dir->file("OLD.TXT")), "");  // cut at once
    capture("new");
    stop_capture();
    EXPECT_EQ(read_file(dir->file("OLD.TXT")), "new");
}

TEST_F(Modes, AFileThatCannotBeCreatedIsAlertTwo) {
    ASSERT_EQ(mkdir(dir->file("SUBDIR").c_str(), 0755), 0);
    choose("SUBDIR");  // a folder of that name
    answer_return();
    start_capture();
    // Only the create alert appears: a folder of that name does not count as an existing file that
    // could be replaced.
    EXPECT_EQ(alerts_shown(), std::vector<int>{ALERT_CANNOT_CREATE});
    expect_idle();
    EXPECT_EQ(transfer_file.is_open, 0);
}

TEST_F(Modes, AFullDiskStopsTheCaptureWithOneAlertAndKeepsWhatFitted) {
    start_capture_into("FULL.TXT");
    host::dos_test::limit_writes(1000);
    const std::string bytes = some_bytes(3000);
    answer_return();  // the write-failure alert
    capture(bytes);
    EXPECT_EQ(alerts_shown(), std::vector<int>{ALERT_WRITE_FAILED});
    expect_idle();
    EXPECT_EQ(last_info(), info_talk);
    EXPECT_EQ(transfer_file.is_open, 0);
    EXPECT_TRUE(read_file(dir->file("FULL.TXT")) == bytes.substr(0, 1000));  // no byte twice
    // The alert names the size limit beside the full disk: a short write
    // does not tell them apart.
    EXPECT_NE(std::string(alert_text(ALERT_WRITE_FAILED)).find("size limit"), std::string::npos);

    // The program goes on: a new capture works once there is room again.
    host::dos_test::clear_limits();
    host::trace_clear();
    start_capture_into("NEXT.TXT");
    capture("ok");
    stop_capture();
    EXPECT_EQ(read_file(dir->file("NEXT.TXT")), "ok");
    EXPECT_TRUE(alerts_shown().empty());
}

TEST_F(Modes, AFailedFinalFlushIsToldToo) {
    start_capture_into("LAST.TXT");
    // Three bytes fill no block, so nothing is written before stop_capture flushes them, and that
    // is where the failure has to be noticed.
    capture("abc");
    // No byte gets out, and the failure is an I/O error rather than a full disk; the user sees the
    // same alert for both.
    host::dos_test::limit_writes(0, EIO);
    answer_return();
    stop_capture();
    EXPECT_EQ(alerts_shown(), std::vector<int>{ALERT_WRITE_FAILED});
    expect_idle();
    EXPECT_EQ(transfer_file.is_open, 0);
}

// A capture file deleted under the capture: the next block (or the last
// one, at the stop) fails, and the user is told once, in the alert and on
// standard error.
TEST_F(Modes, ACaptureFileDeletedMeanwhileIsToldOnce) {
    for (bool at_the_end : {false, true}) {
        SCOPED_TRACE(at_the_end ? "at the stop" : "at the next block");
        host::trace_clear();
        start_capture_into("GONE.TXT");
        capture(some_bytes(600));  // one block written
        ASSERT_EQ(unlink(dir->file("GONE.TXT").c_str()), 0);
        testing::internal::CaptureStderr();
        answer_return();
        if (at_the_end) {
            capture("abc");
            stop_capture();
        } else {
            capture(some_bytes(2000));
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(alerts_shown(), std::vector<int>{ALERT_WRITE_FAILED});
        EXPECT_NE(std::string(alert_text(ALERT_WRITE_FAILED)).find("deleted"), std::string::npos);
        expect_idle();
        EXPECT_EQ(err,
                  "vexa: writing ./GONE.TXT stopped: the file was deleted while it was "
                  "written\n");
    }
}

TEST_F(Modes, QuittingKeepsEveryCapturedByte) {
    start_capture_into("QUIT.TXT");
    const std::string bytes = some_bytes(700);  // one block out, 188 bytes waiting
    capture(bytes);
    // Called in the middle of a capture without stop_capture. TearDown calls it again, so it must
    // also do no harm when no mode is running.
    files_shutdown();
    EXPECT_EQ(capture_active, 0);
    EXPECT_TRUE(read_file(dir->file("QUIT.TXT")) == bytes);

    write_file(dir->file("SEND.TXT"), "line\n");
    choose("SEND.TXT");
    start_transmit();
    ASSERT_EQ(transmit_active, 1);
    files_shutdown();
    EXPECT_EQ(transmit_active, 0);
    EXPECT_EQ(transfer_file.is_open, 0);
}

TEST_F(Modes, TransmitOpensTheFileAndStopEndsTheLine) {
    write_file(dir->file("SEND.TXT"), "one\ntwo");
    view_state.first_col = 7;
    choose("SEND.TXT");
    start_transmit();
    ASSERT_EQ(transmit_active, 1);
    EXPECT_EQ(menu(), "ddde");
    EXPECT_EQ(last_info(), info_transmit);
    EXPECT_EQ(view_state.first_col, 0);
    char line[80];
    // Reading through the stored handle shows that the file is really open for reading and stands
    // at its first byte.
    tf_read_line(transfer_file.handle, line, 80);
    EXPECT_STREQ(line, "one");

    link_options.no_local_echo = 1;  // the fresh line comes all the same
    // Moves the cursor off column 0, so that the checks below can tell a fresh line from no change
    // at all.
    ring_put_char('x');
    int16_t before = screen_ring.current;
    stop_transmit();
    link_options.no_local_echo = 0;
    EXPECT_NE(screen_ring.current, before);
    EXPECT_EQ(screen_ring.cursor_col, 0);
    expect_idle();
    EXPECT_EQ(last_info(), info_talk);
    EXPECT_EQ(transfer_file.is_open, 0);
    EXPECT_TRUE(alerts_shown().empty());
}

// Both modes share the one transfer_file, so a captured byte let through could disturb the lines
// still to be read or the file on disk; the test looks at both.
TEST_F(Modes, CaptureBytesWhileAFileIsSentLeaveItAlone) {
    write_file(dir->file("SEND.TXT"), "one\ntwo\n");
    choose("SEND.TXT");
    start_transmit();
    ASSERT_EQ(transmit_active, 1);
    char line[80];
    tf_read_line(transfer_file.handle, line, 80);
    EXPECT_STREQ(line, "one");
    capture("xyz");  // the talk loop asks only while capturing; nothing may land
    tf_read_line(transfer_file.handle, line, 80);
    EXPECT_STREQ(line, "two");
    stop_transmit();
    EXPECT_EQ(read_file(dir->file("SEND.TXT")), "one\ntwo\n");
}

TEST_F(Modes, AFileThatCannotBeOpenedIsAlertOne) {
    choose("NOPE.TXT");
    answer_return();
    start_transmit();
    EXPECT_EQ(alerts_shown(), std::vector<int>{ALERT_CANNOT_OPEN});
    expect_idle();
    EXPECT_EQ(transfer_file.is_open, 0);
}

TEST_F(Modes, AReadErrorEndsTheTransmissionWithOneAlert) {
    write_file(dir->file("SEND.TXT"), std::string(2000, 'x') + "\n");
    choose("SEND.TXT");
    start_transmit();
    ASSERT_EQ(transmit_active, 1);
    host::dos_test::limit_reads(512);  // the stick comes out after one block
    char line[80];
    // The guard only keeps a missing end report from hanging the test. Even the whole file takes
    // just 27 lines: 25 of 79 characters, one of 25, and an empty one after the LF.
    for (int guard = 0; guard < 100 && tf_at_end(transfer_file.handle) == 0; ++guard)
        tf_read_line(transfer_file.handle, line, 80);
    // The failed read itself shows nothing; the alert comes from stop_transmit, so its Return is
    // queued just before that call.
    answer_return();
    stop_transmit();
    EXPECT_EQ(alerts_shown(), std::vector<int>{ALERT_READ_FAILED});
    expect_idle();

    // A file sent to its end shows nothing.
    host::dos_test::clear_limits();
    host::trace_clear();
    choose("SEND.TXT");
    start_transmit();
    for (int guard = 0; guard < 100 && tf_at_end(transfer_file.handle) == 0; ++guard)
        tf_read_line(transfer_file.handle, line, 80);
    stop_transmit();
    EXPECT_TRUE(alerts_shown().empty());
}

TEST_F(Modes, StartsWhileAModeRunsDoNothing) {
    start_capture_into("CAP.TXT");
    capture("abc");
    // The count is the witness: a start that got past the check for a running mode would open the
    // selector, and with no input queued for it.
    std::size_t selectors = selectors_shown();
    start_capture();
    start_transmit();
    EXPECT_EQ(selectors_shown(), selectors);
    stop_transmit();  // not transmitting: the capture file stays open
    EXPECT_EQ(capture_active, 1);
    EXPECT_EQ(transfer_file.is_open, 1);
    stop_capture();
    EXPECT_EQ(read_file(dir->file("CAP.TXT")), "abc");

    write_file(dir->file("SEND.TXT"), "x");
    choose("SEND.TXT");
    start_transmit();
    ASSERT_EQ(transmit_active, 1);
    // Counted again, because the start_transmit just above opened a selector of its own.
    selectors = selectors_shown();
    start_capture();
    start_transmit();
    stop_capture();  // not capturing: the file being sent stays open
    EXPECT_EQ(selectors_shown(), selectors);
    EXPECT_EQ(transmit_active, 1);
    EXPECT_EQ(transfer_file.is_open, 1);
    stop_transmit();
}

TEST_F(Modes, TheDriveLetterIsTheCurrentDrive) {
    write_file(dir->file("SEND.TXT"), "x");
    // The letter is replaced before the selector appears, whatever drive it named, and the rest of
    // the line is kept.
    struct {
        const char* before;
        const char* shown;
    } cases[] = {
        {"A:*.*", "C:*.*"}, {"D:*.*", "C:*.*"}, {"*.*", "*.*"},  // no drive letter to replace
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.before);
        host::trace_clear();
        std::strcpy(selector_dir, c.before);
        choose("SEND.TXT");
        start_transmit();
        EXPECT_TRUE(vexa_test::trace_has(std::string("fsel_input \"") + c.shown + "\""));
        EXPECT_EQ(transmit_active, 1);
        // Needed in every round, because a start while a transmission runs does nothing and the
        // next case would show no selector.
        stop_transmit();
    }
    // An empty directory line stays empty; the selector cannot run.
    host::trace_clear();
    selector_dir[0] = 0;
    // No key is queued: a selector that did open would wait on an empty queue and make the host
    // ask to quit, which the next SetUp reports.
    start_transmit();
    EXPECT_EQ(selector_dir[0], 0);
    EXPECT_EQ(transmit_active, 0);
    EXPECT_TRUE(alerts_shown().empty());
}

// The first transmission is there only to get the selector drawn, so that the position of its
// Cancel button can be read from the trace.
TEST_F(Modes, ACancelledSelectionDoesNothing) {
    write_file(dir->file("SEND.TXT"), "x");
    choose("SEND.TXT");
    start_transmit();
    stop_transmit();
    Point cancel = drawn_at("Cancel");
    ASSERT_GE(cancel.x, 0);
    host::trace_clear();
    // Set directly instead of through choose, whose Return would come before the click and accept
    // the file.
    std::strcpy(selector_name, "SEND.TXT");
    click(cancel);
    start_transmit();
    EXPECT_EQ(selectors_shown(), 1u);
    expect_idle();
    EXPECT_TRUE(alerts_shown().empty());
    // The file exists beforehand, so a cancel mistaken for a choice would show itself by the alert
    // about an existing file or by lost contents.
    write_file(dir->file("CAP.TXT"), "keep");
    std::strcpy(selector_name, "CAP.TXT");
    click(cancel);
    start_capture();
    expect_idle();
    EXPECT_EQ(read_file(dir->file("CAP.TXT")), "keep");
}

}  // namespace
