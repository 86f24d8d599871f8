// A device that can be unplugged and plugged in again: socat makes a
// pseudo-terminal, and its standard input and output are the other end of
// the line. The link to it appears only once socat has set the line up:
// socat makes its own link first and changes the settings after, so a
// program that opened it at once would have its own settings overwritten.
//
//   plug_in     start socat; true once the link is there, naming a line
//               that socat has set up
//   pull_out    end socat, wait for it and remove the link; with hard,
//               kill it (the link stays, naming a device that is gone)
//   write_all   bytes for the line, bounded
//   read_until  what the line sent, up to and with `end`, bounded
#pragma once

#include <sys/types.h>

#include <string>

namespace vexa_test {

class SocatDevice {
public:
    explicit SocatDevice(std::string link) : link_(std::move(link)) {}
    ~SocatDevice();
    SocatDevice(const SocatDevice&) = delete;
    SocatDevice& operator=(const SocatDevice&) = delete;

    bool plug_in(int timeout_ms = 10000);
    void pull_out(bool hard = false);
    bool write_all(const std::string& bytes, int timeout_ms = 5000);
    std::string read_until(char end, int timeout_ms = 10000);
    const std::string& link() const { return link_; }

private:
    std::string link_;
    std::string own_dir_;  // where socat makes its own link, made at the first plug_in
    pid_t pid_ = -1;
    int to_line_ = -1;
    int from_line_ = -1;
    std::string pending_;
};

}  // namespace vexa_test
