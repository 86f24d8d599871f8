// The line log: every byte that crosses a port, both ways, with its time,
// and what happened to the line, as it happens.
//
// Each chunk the BIOS reads from a device or writes to it is one record,
// written at once with one write(2) on an O_APPEND descriptor: a reader
// that follows the file (tail -f) sees it as soon as it is written, and a
// process killed outright loses no record written before. One record a
// line:
//
//   TIME PORT RX "login: \r\n"          bytes received
//   TIME PORT TX "root\r"               bytes sent
//   TIME PORT RX 6c 6f 0d 0a |lo..|     the same with --log-format hex
//   TIME PORT EVENT text                OPEN, SET, LOST, BACK, STALL, DTR,
//                                       RTS, BREAK, ERROR (docs/vexa.1)
//
// TIME is the wall clock in UTC (2027-01-04T07:15:20.123456Z), the
// monotonic clock in seconds (12345.678901), or the seconds since the
// file's previous record (+0.000125). In text, bytes outside printable
// ASCII and the quote and backslash are escaped: \r \n \t \\ \" and \xNN
// (always two hex digits).
//
// A file that cannot be written (a full disk, a size limit) is told once on
// standard error and written no more; the ports run on.
//
//   line_log_start  open the files of a LineLogSetup (only regular files,
//                   never through a symbolic link); false with a reason
//   line_log_stop   close them
//   line_log_on     whether a port is logged (cheap)
//   line_log_data   one RX or TX record
//   line_log_event  one event record
//   LogBatch        while one lives, a port's bytes gather into one TX
//                   record (and one RX, a loopback's), written when it
//                   ends or another record comes: a text the host sends
//                   at once is one record
//   log_escaped / log_hex   the two ways bytes are shown in a record
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/host.h"

namespace host::bios {

bool line_log_start(const LineLogSetup& setup, std::string& reason);
void line_log_stop();
bool line_log_on(int port);
void line_log_data(int port, bool sent, const uint8_t* bytes, std::size_t n);
void line_log_event(int port, std::string_view what);

class LogBatch {
public:
    LogBatch();
    ~LogBatch();
    LogBatch(const LogBatch&) = delete;
    LogBatch& operator=(const LogBatch&) = delete;
};

// "login: \r\n" with its quotes; 6c 6f |lo| for hex.
void log_escaped(std::string& out, const uint8_t* bytes, std::size_t n);
void log_hex(std::string& out, const uint8_t* bytes, std::size_t n);

}  // namespace host::bios
