// The lines on the bench: what the host itself does with a port beside the
// program's four BIOS services, and what the ports tell of their lines.
//
// The host's script verbs (host/line_verbs.cpp) raise and drop the modem
// lines, hold a break, put bytes on the line and wait for received text.
// Everything received is looked at as the BIOS reads it from the device,
// before the program has taken it, so a wait for a prompt does not depend
// on how fast the program drains. Ports are 0 (COM1) and 1 (COM2).
//
//   bios_line_control   raise or drop DTR or RTS, or start or end a break;
//                       0 or the errno the device answered (ENOTTY: the
//                       line has no such control, as a pseudo-terminal for
//                       DTR and RTS); each is a record in the line log
//   bios_watch_received keep what arrives, for bios_expect (off: nothing
//                       is kept, nothing is spent)
//   bios_expect         start looking for text among what arrived since
//                       the last text found (at least the last kExpectKeep
//                       bytes of it)
//   bios_expect_found   whether it has come; bios_expect_done forgets what
//                       arrived up to its end
//   bios_received_tail  the last kTailBytes received, for a message
//   bios_talking_port   the port the program polls: COM2 when only it is
//                       asked, else COM1
//
// For the ports (host/bios only):
//   line_read / line_written / line_event   a chunk read, a chunk written,
//                       an event; into the line log and the watch
//   control_tty / start_lines   the modem lines and break of an open tty,
//                       through line_ioctl, the one seam every such call
//                       goes through (the tests' hook library watches it)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

struct LineRequest {
    enum class Line { Dtr, Rts, Break };
    Line line = Line::Dtr;
    bool on = true;
};
// "DTR", "RTS", "BREAK".
const char* line_name(LineRequest::Line line);

int bios_line_control(int port, LineRequest request);

constexpr std::size_t kExpectKeep = 1 << 20;
constexpr std::size_t kTailBytes = 200;
void bios_watch_received(bool on);
void bios_expect(int port, const std::string& text);
bool bios_expect_found(int port);
void bios_expect_done(int port);
std::string bios_received_tail(int port);
int bios_talking_port();

namespace bios {

void line_read(const std::string& port, const uint16_t* results, std::size_t n);
void line_written(const std::string& port, const uint8_t* bytes, std::size_t n);
void line_event(const std::string& port, std::string_view what);

int control_tty(const std::string& port, int fd, LineRequest request);
// dtr, rts: 1 up, 0 down, -1 left as they are.
void start_lines(const std::string& port, int fd, int dtr, int rts);
// What a port without modem lines or break answers, logged as refused.
int no_line_control(const std::string& port, LineRequest request);

using LineIoctl = int (*)(int fd, unsigned long request, int* arg);
LineIoctl& line_ioctl();

}  // namespace bios
}  // namespace host
