/*
 * Opens one end of a pseudo-terminal and moves bytes through it without ever blocking for good.
 * Both factories leave the descriptor non-blocking, so the waiting is done in poll, and its time
 * limit starts anew whenever bytes have moved. A failed open shows only as fd() being -1, which
 * callers check before use. The descriptor has one owner, and -1 means there is nothing to close.
 */
#include "tests/bios/peer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace vexa_test {

Peer Peer::open_path(const std::string& path) {
    Peer p;
    p.fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return p;
}

Peer Peer::make_pty() {
    Peer p;
    p.fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[PATH_MAX];
    if (p.fd_ < 0 || grantpt(p.fd_) != 0 || unlockpt(p.fd_) != 0 ||
        ptsname_r(p.fd_, name, sizeof name) != 0) {
        p.close();
        return p;
    }
    // Set only now, on top of the flags the master already has.
    fcntl(p.fd_, F_SETFL, fcntl(p.fd_, F_GETFL) | O_NONBLOCK);
    p.slave_path_ = name;
    return p;
}

// The source is left with -1, so its destructor cannot close the descriptor now held here.
Peer::Peer(Peer&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), slave_path_(std::move(other.slave_path_)) {}

Peer& Peer::operator=(Peer&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        slave_path_ = std::move(other.slave_path_);
    }
    return *this;
}

Peer::~Peer() { close(); }

void Peer::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool Peer::write_all(const std::vector<uint8_t>& bytes, int timeout_ms) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // A full tty or an interrupted call falls through to poll and is tried again.
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd p{fd_, POLLOUT, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return false;
    }
    return true;
}

std::vector<uint8_t> Peer::read_exactly(std::size_t n, int timeout_ms) {
    std::vector<uint8_t> got;
    uint8_t buf[4096];
    while (got.size() < n) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0 || !(p.revents & POLLIN)) break;
        // Asks for no more than is missing, so later bytes stay for the next read.
        ssize_t r = ::read(fd_, buf, std::min(sizeof buf, n - got.size()));
        if (r <= 0) break;
        got.insert(got.end(), buf, buf + r);
    }
    return got;
}

std::vector<uint8_t> Peer::drain() {
    std::vector<uint8_t> got;
    uint8_t buf[4096];
    for (;;) {
        ssize_t r = ::read(fd_, buf, sizeof buf);
        // Ends alike on an empty tty, a hang-up and an error.
        if (r <= 0) break;
        got.insert(got.end(), buf, buf + r);
    }
    return got;
}

std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace vexa_test
