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

const char stalled_alert[] =
    "[3][The line stopped taking data:|the file was not sent|to its end.][ OK ]";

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
        // the transmission ends here, as Stop sending ends it.
        if ((port_send(port_settings.port_number, b) & kNotSent) && transmit_active) {
            stop_transmit();
            form_alert(1, stalled_alert);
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

void serial_send_newline() {
    serial_send_char(13);
    if (link_options.add_linefeed) serial_send_char(10);
}

int16_t serial_send_line(const char* line, void (*sent)(int16_t ch)) {
    int16_t count = 0;
    for (const char* p = line; *p != '\0'; ++p) {
        const int16_t ch = static_cast<int16_t>(static_cast<unsigned char>(*p));
        const int16_t r = serial_send_char(ch);
        if (r < 0) return count;  // nothing more goes, not even the line end
        ++count;
        // Stopped after the echo alert: the transmission's end has begun a
        // new line in the window, so this byte is not told.
        if (r == 0) break;
        if (sent) sent(ch);
    }
    serial_send_newline();
    return count;
}

int16_t ask_echo_failure() { return form_alert(1, alert_text(5)); }
