#include "host/bios/read_ahead.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "host/bios/ports.h"

namespace host::bios {
namespace {

// Two drains' worth: the thread stays a chunk or more ahead of the program
// while the program is busy; beyond it the device's own buffer (and its
// flow control) takes over.
constexpr std::size_t kAheadBytes = 2 * kDrainLimit;
// In a burst the program is told of new bytes once this many wait, or when
// the device has no more for now: fewer wake-ups for both threads, and a
// lone byte is told at once all the same.
constexpr std::size_t kTellBytes = kDrainLimit / 2;
// How long a device that shows a hang-up but reads nothing is left alone.
constexpr int kHangUpPauseMs = 5;

void signal_fd(int fd) {
    const uint64_t one = 1;
    ssize_t n = ::write(fd, &one, sizeof one);
    (void)n;  // an eventfd's counter cannot fill up from this
}

void clear_fd(int fd) {
    uint64_t count;
    ssize_t n = ::read(fd, &count, sizeof count);
    (void)n;  // not readable: already clear
}

}  // namespace

ReadAhead::~ReadAhead() {
    stop();
    if (ready_fd_ >= 0) ::close(ready_fd_);
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

bool ReadAhead::start(int fd) {
    stop();
    if (ready_fd_ < 0) ready_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_fd_ < 0) wake_fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (ready_fd_ < 0 || wake_fd_ < 0) return false;
    ring_.resize(kAheadBytes);
    head_ = count_ = 0;
    ended_ = stopping_ = paused_ = idle_ = false;
    end_err_ = 0;
    if (ready_shown_) clear_fd(ready_fd_);
    ready_shown_ = false;
    clear_fd(wake_fd_);
    // The quit signals go to the program's thread, whose waits they end.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    try {
        thread_ = std::thread([this, fd] { run(fd); });
    } catch (const std::system_error&) {
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return thread_.joinable();
}

void ReadAhead::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    signal_fd(wake_fd_);
    thread_.join();
}

void ReadAhead::pause() {
    if (!thread_.joinable()) return;
    std::unique_lock<std::mutex> hold(lock_);
    paused_ = true;
    signal_fd(wake_fd_);
    changed_.notify_all();
    changed_.wait(hold, [&] { return idle_ || ended_; });
}

std::size_t ReadAhead::held() const {
    std::lock_guard<std::mutex> hold(lock_);
    return count_;
}

ssize_t ReadAhead::take(uint8_t* out, std::size_t n, int& err) {
    std::lock_guard<std::mutex> hold(lock_);
    if (count_ == 0) {
        if (!ended_) return 0;
        err = end_err_;
        return -1;
    }
    const bool was_full = ring_.size() - count_ < kReadChunk;
    const std::size_t k = std::min(n, count_);
    const std::size_t first = std::min(k, ring_.size() - head_);
    std::memcpy(out, ring_.data() + head_, first);
    std::memcpy(out + first, ring_.data(), k - first);
    head_ = (head_ + k) % ring_.size();
    count_ -= k;
    show_ready();
    if (was_full) changed_.notify_all();
    return static_cast<ssize_t>(k);
}

void ReadAhead::show_ready() {
    const bool ready = count_ > 0 || ended_;
    if (ready == ready_shown_) return;
    ready_shown_ = ready;
    if (ready)
        signal_fd(ready_fd_);
    else
        clear_fd(ready_fd_);
}

// Until there is room for a whole chunk and no pause; false on a stop.
bool ReadAhead::wait_for_room() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        if (stopping_) return false;
        if (!paused_ && ring_.size() - count_ >= kReadChunk) {
            idle_ = false;
            return true;
        }
        idle_ = true;
        show_ready();           // what was read before the pause
        changed_.notify_all();  // a pause waits for this
        changed_.wait(hold);
    }
}

void ReadAhead::append(const uint8_t* bytes, std::size_t n) {
    std::lock_guard<std::mutex> hold(lock_);
    const std::size_t tail = (head_ + count_) % ring_.size();
    const std::size_t first = std::min(n, ring_.size() - tail);
    std::memcpy(ring_.data() + tail, bytes, first);
    std::memcpy(ring_.data(), bytes + first, n - first);
    count_ += n;
    if (count_ >= kTellBytes) show_ready();
}

void ReadAhead::tell() {
    std::lock_guard<std::mutex> hold(lock_);
    show_ready();
}

void ReadAhead::run(int fd) {
    uint8_t chunk[kReadChunk];
    bool hung_up = false;  // the last poll showed a hang-up with nothing to read
    while (wait_for_room()) {
        // Read first: in a burst the next chunk is there already.
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        reads_.fetch_add(1, std::memory_order_relaxed);
        if (n > 0) {
            hung_up = false;
            append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            tell();  // all there is for now
            pollfd p[2] = {{fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
            // A hang-up with nothing to read: do not spin on it.
            if (hung_up) p[0].fd = -1;
            if (::poll(p, 2, hung_up ? kHangUpPauseMs : -1) < 0) continue;  // EINTR: look again
            if (p[1].revents) clear_fd(wake_fd_);  // a pause or a stop: wait_for_room tells which
            hung_up = (p[0].revents & (POLLHUP | POLLERR)) && !(p[0].revents & POLLIN);
            continue;
        }
        const int err = n == 0 ? 0 : errno;
        std::lock_guard<std::mutex> hold(lock_);
        ended_ = true;
        end_err_ = err;
        show_ready();
        changed_.notify_all();
        return;
    }
}

}  // namespace host::bios
