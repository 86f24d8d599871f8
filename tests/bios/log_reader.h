// The line log read back, as a program that reads it would: one record a
// line, its time, its port, its kind and its bytes or text.
//
//   read_log     every record of a log's text; false with the first line
//                that is not a record
//   log_stream   the bytes of one port and direction, in order
//   time_us      a record's time in microseconds (wall: since the epoch)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexa_test {

struct LogRecord {
    std::string time;
    std::string port;   // COM1, COM2
    std::string kind;   // RX, TX, or an event (OPEN, DTR, ...)
    std::string bytes;  // RX and TX: the bytes; events: the rest of the line
};

bool read_log(const std::string& text, std::vector<LogRecord>& out, std::string& error);
std::string log_stream(const std::vector<LogRecord>& log, const std::string& port,
                       const std::string& kind);
bool time_us(const std::string& time, int64_t& us);

}  // namespace vexa_test
