// A talk-loop turn that only found the polled port empty lets the next
// timed wait like it hold until something comes (no wake-ups while idle);
// a turn that did anything else keeps its timer, so a transmission, the
// echo wait and the drawing go on at their pace without input.
//
// A turn that only drew after a turn that took input or sent is the
// program showing what it took: the timed wait after the taking still
// runs by its timer, the one after the drawing holds. Two turns in a row
// that only drew are the program's own rhythm and keep their timer.
//
// What the test looks at is whether the host's wait held the timed wait
// (its count of held waits), never how long it took. A byte at the peer
// ends every checked wait, held or not (or, where the port cannot end it,
// the watchdog source below).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gem/aes.h"
#include "host/bios/ports.h"
#include "host/display/display.h"
#include "host/host.h"
#include "host/vdi/framebuffer.h"
#include "host/wait.h"
#include "pc/bios.h"
#include "tests/bios/peer.h"

namespace {

using vexa_test::bytes_of;
using vexa_test::Peer;

constexpr uint16_t DATA_READY = 0x100;
constexpr uint16_t kTurnMs = 2;  // the talk loop's wait

// A source of the host's wait that writes the byte to come to the peer as
// the next wait's first round begins: the host reads the line as bytes
// come, so one written earlier would be held before the wait and the wait
// would not be made at all.
struct Coming final : host::WaitSource {
    int descriptors(pollfd*, int) override {
        if (coming && peer) {
            EXPECT_TRUE(peer->write_all(bytes_of(std::string(1, coming))));
        }
        coming = 0;
        return 0;
    }
    host::Gave readable(const pollfd*, int) override { return host::Gave::Nothing; }
    Peer* peer = nullptr;
    char coming = 0;
};

Coming recorder;

// While armed, a wait that would sleep with no time limit ends at once as
// if input had come for the program: a timed wait that is held by mistake
// then fails its check instead of sleeping for ever. It does not touch a
// timed poll (always readable, it only makes the wait look again).
struct Watchdog final : host::WaitSource {
    Watchdog() {
        int fds[2];
        if (::pipe(fds) == 0) {
            read_end = fds[0];
            EXPECT_EQ(::write(fds[1], "w", 1), 1);
        }
    }
    int descriptors(pollfd* fds, int max) override {
        if (!armed || max < 1) return 0;
        fds[0] = pollfd{read_end, POLLIN, 0};
        return 1;
    }
    host::Gave readable(const pollfd*, int) override {
        if (host::wait_stats().last_timeout_ms >= 0) return host::Gave::Nothing;
        armed = false;
        return host::Gave::ProgramInput;
    }
    bool armed = false;
    int read_end = -1;
};

Watchdog watchdog;

void start_host() {
    static bool started = false;
    if (started) return;
    started = true;
    host::Config c;
    c.headless = true;
    c.com[0] = {host::PortSpec::Kind::Pty, {}};
    c.com[1] = {host::PortSpec::Kind::Loopback, {}};
    c.resource_dir = VEXA_BINARY_DIR;
    host::host_init(c);
    host::add_wait_source(recorder);
    host::add_wait_source(watchdog);
    host::bios_set_wait_limits(50, 50);
    bios_serial_init(0, 0xE3);
}

// evnt_multi as the talk loop calls it: keys, messages and the timer.
int16_t timed_wait(uint16_t ms) {
    int16_t msg[8] = {};
    int16_t mx, my, mb, ks, key, clicks;
    return evnt_multi(MU_KEYBD | MU_MESAG | MU_TIMER, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, msg,
                      ms, 0, &mx, &my, &mb, &ks, &key, &clicks);
}

// The talk loop's receive step: every result while one waits.
std::vector<uint8_t> drain() {
    std::vector<uint8_t> got;
    while (bios_serial_status(0) & DATA_READY)
        got.push_back(static_cast<uint8_t>(bios_serial_receive(0)));
    return got;
}

class IdleTurn : public ::testing::Test {
protected:
    void SetUp() override {
        start_host();
        peer_ = Peer::open_path(host::bios_pty_path(0));
        ASSERT_GE(peer_.fd(), 0);
        back_to_idle();
    }
    // An idle turn to start from: the port found empty, then a wait that
    // ends by its timer (after one with other parameters, so it is not
    // held itself).
    static void back_to_idle() {
        timed_wait(1);
        drain();
        ASSERT_EQ(timed_wait(kTurnMs), MU_TIMER);
    }
    void TearDown() override {
        watchdog.armed = false;
        recorder.peer = nullptr;
        recorder.coming = 0;
        peer_.close();
    }

    // The next turn's wait, ended by a byte from the peer: whether the
    // host's idle rule held it (no timer). The byte is then taken,
    // whatever ended the wait.
    bool held_with_byte_coming(char byte) {
        recorder.peer = &peer_;
        recorder.coming = byte;
        const uint64_t held_before = host::wait_stats().held_waits;
        timed_wait(kTurnMs);
        const bool held = host::wait_stats().held_waits != held_before;
        std::vector<uint8_t> got = drain();
        for (int turn = 0; turn < 100 && got.empty(); ++turn) {
            timed_wait(1000);
            got = drain();
        }
        EXPECT_EQ(got, bytes_of(std::string(1, byte))) << "the byte was lost";
        return held;
    }

    Peer peer_;
};

TEST_F(IdleTurn, HoldsTheNextWaitUntilInputComesAndTheByteIsTaken) {
    EXPECT_TRUE(drain().empty());
    EXPECT_TRUE(held_with_byte_coming('x')) << "the wait after an idle turn kept its timer";
}

TEST_F(IdleTurn, ATurnThatDidAnythingElseKeepsTheTimer) {
    struct Case {
        const char* what;
        void (*turn)(Peer& peer);
    };
    const Case cases[] = {
        {"a byte sent (a transmitted line, a key, an echo)",
         [](Peer&) {
             drain();
             bios_serial_send(0, 's');
         }},
        {"a receive asked for (the echo wait's read)",
         [](Peer&) {
             drain();
             EXPECT_EQ(bios_serial_receive(0) >> 8, 0x80) << "nothing was waiting";
         }},
        {"something drawn (after an idle turn)",
         [](Peer&) {
             drain();
             host::screen().mark_dirty(0, 0, 7, 15);
         }},
        {"the port not asked", [](Peer&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.turn(peer_);
        EXPECT_FALSE(held_with_byte_coming('z')) << "held after a busy turn";
        back_to_idle();
    }
    // The peer saw the byte sent, in order, once.
    EXPECT_EQ(peer_.read_exactly(1), bytes_of("s"));
}

// The turn before the first wait: what it did besides asking the port.
void take_a_byte(Peer& peer) {
    ASSERT_TRUE(peer.write_all(bytes_of("t")));
    ASSERT_EQ(host::wait_until(60000, [] { return host::input_held() > 0; }), host::WaitEnd::Done);
    EXPECT_EQ(drain(), bytes_of("t"));
}
void send_a_byte(Peer&) {
    drain();
    bios_serial_send(0, 's');
}
void draw(Peer&) {
    drain();
    host::screen().mark_dirty(0, 0, 7, 15);
}
void draw_and_send(Peer& peer) {
    draw(peer);
    bios_serial_send(0, 's');
}
void draw_without_asking(Peer&) { host::screen().mark_dirty(0, 0, 7, 15); }

TEST_F(IdleTurn, ADrawingThatAnswersInputHoldsTheWaitAfterIt) {
    struct Case {
        const char* what;
        void (*first)(Peer& peer);   // the turn before a timed wait
        void (*second)(Peer& peer);  // the turn after it
        bool held;                   // the wait after the second turn
        const char* sent;            // what the peer gets meanwhile
    };
    const Case cases[] = {
        {"bytes taken, then drawn", take_a_byte, draw, true, ""},
        {"a byte sent, then drawn", send_a_byte, draw, true, "s"},
        {"drawn, then drawn again", draw, draw, false, ""},
        {"bytes taken, then drawn and a byte sent", take_a_byte, draw_and_send, false, "s"},
        {"bytes taken, then drawn without asking the port", take_a_byte, draw_without_asking, false,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.first(peer_);
        // Its timer is given: the wait ends by it and is not held.
        const uint64_t held_before = host::wait_stats().held_waits;
        watchdog.armed = true;
        EXPECT_EQ(timed_wait(kTurnMs), MU_TIMER) << "the wait after the first turn was held";
        watchdog.armed = false;
        EXPECT_EQ(host::wait_stats().held_waits, held_before);
        c.second(peer_);
        // A port not asked in the turn does not end a held wait: the
        // watchdog does.
        watchdog.armed = true;
        EXPECT_EQ(held_with_byte_coming('d'), c.held);
        watchdog.armed = false;
        EXPECT_EQ(peer_.read_exactly(std::string(c.sent).size()), bytes_of(c.sent));
        back_to_idle();
    }
}

TEST_F(IdleTurn, AnotherKindOfWaitKeepsItsTimer) {
    drain();
    const uint64_t held_before = host::wait_stats().held_waits;
    EXPECT_EQ(timed_wait(kTurnMs + 1), MU_TIMER);
    EXPECT_EQ(host::wait_stats().held_waits, held_before);
}

}  // namespace
