// A device that can be unplugged and plugged in again: socat makes a
// pseudo-terminal with a symbolic link to it, and its standard input and
// output are the other end of the line.
//
//   plug_in     start socat; true once the link is there
//   pull_out    end socat (it removes the link) and wait for it; with
//               hard, kill it (the link stays, naming a device that is gone)
//   write_all   bytes for the line, bounded
//   read_until  what the line sent, up to and with `end`, bounded
#pragma once

#include <sys/types.h>

#include <string>

namespace vexa_test {

class SocatDevice {
public:
    explicit SocatDevice(std::string link) : link_(std::move(link)) {}
    ~SocatDevice() { pull_out(); }
    SocatDevice(const SocatDevice&) = delete;
    SocatDevice& operator=(const SocatDevice&) = delete;

    bool plug_in(int timeout_ms = 10000);
    void pull_out(bool hard = false);
    bool write_all(const std::string& bytes, int timeout_ms = 5000);
    std::string read_until(char end, int timeout_ms = 10000);
    const std::string& link() const { return link_; }

private:
    std::string link_;
    pid_t pid_ = -1;
    int to_line_ = -1;
    int from_line_ = -1;
    std::string pending_;
};

}  // namespace vexa_test
