// Events: click counting, level-triggered mouse rectangles, the message
// queue with its redraw merging, kept keys, and the recording of calls.
#include <algorithm>
#include <string>

#include "host/aes/manager.h"
#include "host/trace.h"
#include "host/vdi/framebuffer.h"
#include "tests/aes_core/aes_fixture.h"

// The accessory's second entry point; these tests never quit.
void app_shutdown() { ADD_FAILURE() << "app_shutdown without a quit"; }

namespace {

using aes_test::Message;
using host::aes::GRect;

class Events : public ::testing::Test {
protected:
    static void SetUpTestSuite() { aes_test::start_host(); }
    void SetUp() override { aes_test::clean_screen(); }
    void TearDown() override {
        host::events().clear();
        host::paste_forget();
        aes_test::clean_screen();
    }
};

struct Outputs {
    int16_t events = 0, x = 0, y = 0, buttons = 0, kstate = 0, key = 0, clicks = 0;
    int16_t msg[8] = {};
};

// evnt_multi as the talk loop calls it, with a timer of 0 so that it never
// blocks: what is queued decides.
Outputs wait(uint16_t flags, int16_t clicks = 2, int16_t m1_flag = 0, GRect m1 = {},
             int16_t m2_flag = 0, GRect m2 = {}) {
    Outputs o;
    o.events = evnt_multi(static_cast<uint16_t>(flags | MU_TIMER), clicks, 1, 1, m1_flag, m1.x,
                          m1.y, m1.w, m1.h, m2_flag, m2.x, m2.y, m2.w, m2.h, o.msg, 0, 0, &o.x,
                          &o.y, &o.buttons, &o.kstate, &o.key, &o.clicks);
    return o;
}

// ---------------------------------------------------------------------------
// Click counting

TEST_F(Events, ClicksAreCountedWithinTheDoubleClickInterval) {
    struct Press {
        uint32_t down, up;  // ms after the start
    };
    struct Case {
        const char* name;
        int16_t clicks_asked;
        std::vector<Press> presses;
        std::vector<int16_t> counts;  // what successive waits report
    } cases[] = {
        {"single", 2, {{0, 50}}, {1}},
        {"double within the interval", 2, {{0, 50}, {120, 170}}, {2}},
        {"two singles apart", 2, {{0, 50}, {600, 650}}, {1, 1}},
        {"double where one click is asked", 1, {{0, 50}, {120, 170}}, {1, 1}},
        // The third press starts a click of its own.
        {"three quick presses, two asked", 2, {{0, 40}, {80, 120}, {160, 200}}, {2, 1}},
    };
    for (const Case& c : cases) {
        // Times of our own, in the future of the queue's clock, so that the
        // counting decides by them and never has to wait for more input.
        const uint32_t t0 = host::display_now_ms() + 1;
        for (const Press& p : c.presses) {
            aes_test::push_mouse(300, 300, 1, t0 + p.down);
            aes_test::push_mouse(300, 300, 0, t0 + p.up);
        }
        aes_test::push_mouse(310, 300, 0, t0 + 5000);  // a late move ends the last count
        for (std::size_t i = 0; i < c.counts.size(); ++i) {
            Outputs o = wait(MU_BUTTON, c.clicks_asked);
            ASSERT_TRUE(o.events & MU_BUTTON) << c.name << " wait " << i;
            EXPECT_EQ(o.clicks, c.counts[i]) << c.name << " wait " << i;
            EXPECT_EQ(o.x, 300) << c.name;
        }
        Outputs rest = wait(MU_BUTTON, c.clicks_asked);
        EXPECT_FALSE(rest.events & MU_BUTTON) << c.name << ": a click too many";
        EXPECT_EQ(rest.x, 310) << c.name;
    }
}

TEST_F(Events, AWaitForReleasedButtonsEndsAtOnceWhenTheyAreUp) {
    struct Case {
        const char* name;
        uint16_t buttons;  // as consumed
        int16_t state;     // asked for, mask 1
        bool at_once;
    } cases[] = {
        {"held, waiting for a press", 1, 1, false},  // the press was reported already
        {"up, waiting for a release", 0, 0, true},
        {"up, waiting for a press", 0, 1, false},
        {"held, waiting for a release", 1, 0, false},
    };
    for (const Case& c : cases) {
        aes_test::push_mouse(300, 300, c.buttons);
        aes_test::poll(0);
        Outputs o;
        o.events = evnt_multi(MU_BUTTON | MU_TIMER, 2, 1, c.state, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              o.msg, 0, 0, &o.x, &o.y, &o.buttons, &o.kstate, &o.key, &o.clicks);
        EXPECT_EQ((o.events & MU_BUTTON) != 0, c.at_once) << c.name;
        EXPECT_EQ(o.clicks, c.at_once ? 1 : 0) << c.name;
    }
    aes_test::pointer_to(300, 300);
}

TEST_F(Events, ButtonsAreOnlyReportedWhenAskedFor) {
    aes_test::push_click(300, 300);
    Outputs o = wait(MU_KEYBD);
    EXPECT_EQ(o.events, MU_TIMER);
    EXPECT_EQ(o.x, 300);  // consumed all the same
    EXPECT_EQ(o.clicks, 0);
}

// ---------------------------------------------------------------------------
// Mouse rectangles

TEST_F(Events, MouseRectanglesAreLevelTriggered) {
    const GRect around{250, 250, 100, 100}, away{0, 19, 50, 50};
    struct Case {
        const char* name;
        int16_t flag;
        GRect rect;
        bool satisfied;
    } cases[] = {
        {"enter, already inside", 0, around, true},
        {"enter, outside", 0, away, false},
        {"leave, inside", 1, around, false},
        {"leave, already outside", 1, away, true},
    };
    aes_test::pointer_to(300, 300);
    for (const Case& c : cases) {
        Outputs m1 = wait(MU_M1, 1, c.flag, c.rect);
        EXPECT_EQ((m1.events & MU_M1) != 0, c.satisfied) << "M1 " << c.name;
        Outputs m2 = wait(MU_M2, 1, 0, {}, c.flag, c.rect);
        EXPECT_EQ((m2.events & MU_M2) != 0, c.satisfied) << "M2 " << c.name;
        // Not asked for: never reported.
        Outputs none = wait(MU_KEYBD, 1, c.flag, c.rect, c.flag, c.rect);
        EXPECT_EQ(none.events & (MU_M1 | MU_M2), 0) << c.name;
    }
}

TEST_F(Events, MovingIntoARectangleEndsTheWaitThere) {
    aes_test::pointer_to(20, 400);
    const GRect r{250, 250, 100, 100};
    aes_test::push_mouse(100, 300, 0);
    aes_test::push_mouse(260, 300, 0);  // the first move inside
    aes_test::push_mouse(400, 300, 0);
    Outputs o = wait(MU_M1, 1, 0, r);
    ASSERT_TRUE(o.events & MU_M1);
    EXPECT_EQ(o.x, 260);
    EXPECT_EQ(host::events().size(), 1u);  // the rest stays queued
    // Both rectangles at once: M2 waits for leaving a rectangle the pointer
    // is in, M1 for entering one it is not in.
    Outputs both = wait(MU_M1 | MU_M2, 1, 0, {0, 19, 50, 50}, 1, r);
    EXPECT_EQ(both.events & (MU_M1 | MU_M2), MU_M2);
    EXPECT_EQ(both.x, 400);
}

// ---------------------------------------------------------------------------
// Messages and keys

void post(int16_t type, int16_t handle, int16_t a = 0, int16_t b = 0, int16_t c = 0,
          int16_t d = 0) {
    int16_t m[8] = {type, 0, 0, handle, a, b, c, d};
    host::aes::post_message(m);
}

TEST_F(Events, TheQueueHoldsManyMessagesAndMergesRedraws) {
    post(WM_REDRAW, 3, 100, 100, 50, 50);
    for (int16_t i = 0; i < 70; ++i) {
        post(WM_ARROWED, 2, i);
        if (i == 20) post(WM_REDRAW, 3, 120, 80, 100, 20);
        if (i == 40) post(WM_REDRAW, 4, 10, 20, 30, 40);
        if (i == 60) post(WM_REDRAW, 3, 90, 140, 5, 5);
    }
    std::vector<Message> m = aes_test::take_messages();
    ASSERT_EQ(m.size(), 72u);
    EXPECT_EQ(m[0][0], WM_REDRAW);  // where the first redraw for 3 stood
    EXPECT_EQ(m[0][3], 3);
    EXPECT_TRUE(m[0][4] == 90 && m[0][5] == 80 && m[0][6] == 130 && m[0][7] == 70)
        << m[0][4] << " " << m[0][5] << " " << m[0][6] << " " << m[0][7];
    int16_t expected = 0;
    int others = 0;
    for (std::size_t i = 1; i < m.size(); ++i) {
        if (m[i][0] == WM_ARROWED) {
            EXPECT_EQ(m[i][4], expected++);
        } else {
            ++others;
            EXPECT_EQ(m[i][0], WM_REDRAW);
            EXPECT_EQ(m[i][3], 4);  // another window's redraw stays its own
            EXPECT_EQ(m[i][6], 30);
        }
    }
    EXPECT_EQ(expected, 70);
    EXPECT_EQ(others, 1);
}

TEST_F(Events, MessageWaitsTakeOneMessageEach) {
    post(WM_TOPPED, 1);
    post(WM_CLOSED, 1);
    int16_t msg[8] = {};
    EXPECT_EQ(evnt_mesag(msg), 1);
    EXPECT_EQ(msg[0], WM_TOPPED);
    EXPECT_EQ(evnt_mesag(msg), 1);
    EXPECT_EQ(msg[0], WM_CLOSED);
    EXPECT_EQ(host::aes::queued_messages(), 0u);
}

TEST_F(Events, KeysWaitForAKeyboardWait) {
    host::InputEvent k;
    k.kind = host::InputEvent::Kind::Key;
    k.key = 0x1E61;  // 'a'
    k.kstate = K_LSHIFT;
    host::events().push(k);
    k.key = 0x1C0D;  // Return
    k.kstate = 0;
    host::events().push(k);
    post(WM_FULLED, 1);
    int16_t msg[8] = {};
    evnt_mesag(msg);  // takes the keys off the input queue, keeps them
    EXPECT_EQ(msg[0], WM_FULLED);
    Outputs a = wait(MU_KEYBD | MU_MESAG);
    EXPECT_EQ(a.events & (MU_KEYBD | MU_MESAG), MU_KEYBD);
    EXPECT_EQ(static_cast<uint16_t>(a.key), 0x1E61);
    EXPECT_EQ(a.kstate, K_LSHIFT);
    Outputs ret = wait(MU_KEYBD);
    EXPECT_EQ(static_cast<uint16_t>(ret.key), 0x1C0D);
    EXPECT_FALSE(wait(MU_KEYBD).events & MU_KEYBD);
}

// A wait that ends on something else leaves pasted text where it is: a
// modal that comes next (the accessory opens a dialog) must not take a
// pasted key off the input queue.
TEST_F(Events, PastedKeysWaitForAWaitThatTakesThem) {
    host::paste_text("ab");
    post(WM_TOPPED, 1);
    Outputs m = wait(MU_KEYBD | MU_MESAG);
    EXPECT_EQ(m.events & (MU_KEYBD | MU_MESAG), MU_MESAG);
    host::InputEvent e;
    EXPECT_FALSE(host::aes::next_input(e, 0)) << "a modal took the key " << std::hex << e.key;
    EXPECT_EQ(host::paste_waiting(), 2u);
    Outputs a = wait(MU_KEYBD);
    EXPECT_EQ(static_cast<uint16_t>(a.key), 0x1E61);
    Outputs b = wait(MU_KEYBD);
    EXPECT_EQ(static_cast<uint16_t>(b.key), 0x3062);
    EXPECT_EQ(host::paste_waiting(), 0u);
}

TEST_F(Events, KeptKeysAreAKeyboardBuffersWorth) {
    // Typed while nothing waits for the keyboard: the first 16 are kept.
    host::InputEvent k;
    k.kind = host::InputEvent::Kind::Key;
    for (int i = 0; i < 40; ++i) {
        k.key = static_cast<uint16_t>(0x1E00 + i);
        host::events().push(k);
    }
    wait(MU_MESAG);  // takes them off the input queue without a keyboard wait
    ASSERT_TRUE(host::events().empty());
    for (int i = 0; i < 16; ++i) {
        Outputs o = wait(MU_KEYBD);
        ASSERT_TRUE(o.events & MU_KEYBD) << i;
        EXPECT_EQ(static_cast<uint16_t>(o.key), 0x1E00 + i);
    }
    EXPECT_FALSE(wait(MU_KEYBD).events & MU_KEYBD);
}

TEST_F(Events, TimerWaitsAtLeastItsTime) {
    // A message does not end evnt_timer; the message stays for later.
    post(WM_TOPPED, 1);
    EXPECT_EQ(evnt_timer(5, 0), 1);
    EXPECT_EQ(host::aes::queued_messages(), 1u);
    Outputs o = wait(MU_MESAG);
    EXPECT_TRUE(o.events & MU_MESAG);
    EXPECT_EQ(o.msg[0], WM_TOPPED);
}

TEST_F(Events, PointerStateAsConsumed) {
    aes_test::push_mouse(123, 234, 0);
    int16_t x, y, b, k;
    graf_mkstate(&x, &y, &b, &k);
    EXPECT_FALSE(x == 123 && y == 234);  // still queued, not consumed
    aes_test::poll(0);
    graf_mkstate(&x, &y, &b, &k);
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, 234);
    EXPECT_EQ(b, 0);
}

// ---------------------------------------------------------------------------
// The pointer and the boxes leave the screen as it was

TEST_F(Events, PointerAndBoxesNeverStayInTheFramebuffer) {
    const host::Framebuffer& fb = host::screen();
    std::vector<uint8_t> before(fb.data(), fb.data() + fb.stride() * fb.height());
    EXPECT_EQ(graf_mouse(BUSYBEE, nullptr), 1);
    EXPECT_EQ(host::aes::pointer_shape(), BUSYBEE);
    EXPECT_EQ(graf_mouse(99, nullptr), 0);  // no such shape: kept as it was
    EXPECT_EQ(host::aes::pointer_shape(), BUSYBEE);
    graf_mouse(M_OFF, nullptr);
    graf_mouse(M_OFF, nullptr);
    graf_mouse(M_ON, nullptr);
    graf_mouse(M_ON, nullptr);
    graf_mouse(M_ON, nullptr);  // one too many does no harm
    graf_mouse(ARROW, nullptr);
    graf_growbox(300, 200, 21, 21, 100, 60, 300, 250);
    graf_shrinkbox(300, 200, 21, 21, 100, 60, 300, 250);
    graf_growbox(-50, -50, 10, 10, 600, 450, 200, 200);  // partly off the screen
    std::vector<uint8_t> after(fb.data(), fb.data() + fb.stride() * fb.height());
    EXPECT_TRUE(before == after);
}

// ---------------------------------------------------------------------------
// Call recording

TEST_F(Events, ServedCallsAreRecordedWithTheirArguments) {
    int16_t h = wind_create(0x0FFF, 0, 19, 640, 461);
    host::trace_clear();
    appl_init();
    int16_t x, y, w, hh;
    wind_get(0, WF_WORKXYWH, &x, &y, &w, &hh);
    graf_mouse(BUSYBEE, nullptr);
    graf_mouse(ARROW, nullptr);
    wind_set(h, WF_INFO, "Talk mode");
    wind_update(BEG_UPDATE);
    wind_update(END_UPDATE);
    aes_test::poll(MU_KEYBD);
    const std::vector<std::string> expected = {
        "appl_init",
        "wind_get 0 4",
        "graf_mouse 2",
        "graf_mouse 0",
        "wind_set " + std::to_string(h) + " 3 \"Talk mode\"",
        "wind_update 1",
        "wind_update 0",
        "evnt_multi 33 1 1 1 0 0 0 0 0 0 0 0 0 0 0 0",
    };
    std::vector<std::string> aes;
    for (const std::string& line : host::trace_lines())
        if (line.rfind("v", 0) != 0) aes.push_back(line);  // leave out the VDI's own
    EXPECT_EQ(aes, expected);
    wind_delete(h);
}

}  // namespace
