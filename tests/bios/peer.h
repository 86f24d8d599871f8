// The other side of a test's serial line: a pseudo-terminal end opened by
// path, or a pseudo-terminal made by the test itself, with bounded reads and
// writes.
//
//   Peer::open_path  open a tty path as a peer would (non-blocking)
//   Peer::make_pty   a new pseudo-terminal; the peer keeps the master and
//                    slave_path() names the side to give the host as a device
//   write_all        write bytes, waiting (bounded) while the tty is full
//   read_exactly     read n bytes, giving up after timeout_ms without data
//                    (a minute unless told: the bytes come, however slow
//                    the machine)
//   drain            read whatever is there without waiting
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexa_test {

class Peer {
public:
    static Peer open_path(const std::string& path);
    static Peer make_pty();
    Peer() = default;
    Peer(Peer&& other) noexcept;
    Peer& operator=(Peer&& other) noexcept;
    ~Peer();

    int fd() const { return fd_; }
    const std::string& slave_path() const { return slave_path_; }
    void close();
    bool write_all(const std::vector<uint8_t>& bytes, int timeout_ms = 5000);
    std::vector<uint8_t> read_exactly(std::size_t n, int timeout_ms = 60000);
    std::vector<uint8_t> drain();

private:
    int fd_ = -1;
    std::string slave_path_;
};

std::vector<uint8_t> bytes_of(const std::string& s);

}  // namespace vexa_test
