#include "serial/send.h"

#include "common/objects.h"
#include "common/settings.h"
#include "files/modes.h"
#include "gem/aes.h"
#include "serial/port.h"

namespace {

constexpr int16_t kAnswerAgain = 2;
constexpr int16_t kAnswerStop = 3;
constexpr uint16_t kNotSent = 0x8000;  // AH bit 7 of a send: the byte did not go
constexpr char kCR = 13;
constexpr char kLF = 10;

// What a torn line still owes of its line end, in order ("" when nothing).
char owed[3] = "";

// The line end from the byte that did not go: the CR (and LF), or the LF.
void owe_line_end(char from) {
    int16_t n = 0;
    if (from == kCR) owed[n++] = kCR;
    if (link_options.add_linefeed) owed[n++] = kLF;
    owed[n] = '\0';
}

// port_send of b after what is owed; false when the line took neither.
bool sent_after_owed(int16_t b) {
    const int16_t port = port_settings.port_number;
    while (owed[0] != '\0') {
        if (port_send(port, owed[0]) & kNotSent) return false;
        owed[0] = owed[1];
        owed[1] = '\0';
    }
    return (port_send(port, b) & kNotSent) == 0;
}

// Waits for a byte at the port, polling its status at most budget + 1
// times; the budget left over is kept for a later attempt of the same call.
void wait_for_echo(int32_t& budget) {
    for (;;) {
        if (port_status(port_settings.port_number) & 0x100) return;
        if (budget == 0) return;
        --budget;
    }
}

}  // namespace

int16_t serial_send_char(int16_t ch) {
    const int16_t b = static_cast<int16_t>(ch & 0xFF);
    int32_t budget = 10000;  // once per call, not per attempt
    for (;;) {
        // A file must not pass for sent when the line stopped taking it:
        // the transmission ends here, as Stop sending ends it. The port has
        // told the user already.
        if (!sent_after_owed(b) && transmit_active) {
            stop_transmit();
            return -1;
        }
        if (link_options.echo_mode == 0) return 1;
        wait_for_echo(budget);
        // Read in every case: with nothing waiting the BIOS times out itself.
        const uint16_t r = port_receive(port_settings.port_number);
        if (r == static_cast<uint16_t>(b)) return 1;
        const int16_t answer = ask_echo_failure();
        if (answer == kAnswerStop) {
            if (transmit_active) stop_transmit();
            link_options.echo_mode = 0;
            return 0;
        }
        if (answer != kAnswerAgain) return 1;
    }
}

void serial_send_echo(int16_t ch) { sent_after_owed(static_cast<int16_t>(ch & 0xFF)); }

void serial_send_newline() {
    if (serial_send_char(kCR) < 0) {
        owe_line_end(kCR);
        return;
    }
    if (link_options.add_linefeed && serial_send_char(kLF) < 0) owe_line_end(kLF);
}

int16_t serial_send_line(const char* line) {
    int16_t count = 0;
    for (const char* p = line; *p != '\0'; ++p) {
        const int16_t r = serial_send_char(static_cast<unsigned char>(*p));
        if (r < 0) {
            owe_line_end(kCR);  // the rest of the line is not sent
            return count;
        }
        ++count;
        if (r == 0) break;  // stopped after the echo alert: the line end still goes
    }
    serial_send_newline();
    return count;
}

int16_t ask_echo_failure() { return form_alert(1, alert_text(5)); }
