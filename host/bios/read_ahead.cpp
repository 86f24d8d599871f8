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
    head_ = tail_ = 0;
    ended_ = stopping_ = paused_ = thread_waits_ = shown_ = false;
    end_err_ = 0;
    idle_ = false;
    clear_fd(ready_fd_);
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
    changed_.wait(hold, [&] { return idle_ || ended_.load(); });
}

std::size_t ReadAhead::held() const { return tail_.load() - head_.load(); }

ssize_t ReadAhead::take(uint8_t* out, std::size_t n, int& err) {
    // The end is looked at first: once it is set, tail_ is final.
    const bool ended = ended_.load();
    const std::size_t tail = tail_.load();
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (tail == head) {
        if (ended) {
            err = end_err_;
            return -1;
        }
        hide_if_empty(head);
        return 0;
    }
    const std::size_t size = ring_.size();
    const std::size_t k = std::min(n, tail - head);
    const std::size_t at = head % size;
    const std::size_t first = std::min(k, size - at);
    std::memcpy(out, ring_.data() + at, first);
    std::memcpy(out + first, ring_.data(), k - first);
    head_.store(head + k);
    // A thread that saw no room either sees this head or is seen waiting.
    if (thread_waits_.load()) {
        std::lock_guard<std::mutex> hold(lock_);
        changed_.notify_all();
    }
    if (tail == head + k && !ended)
        hide_if_empty(head + k);
    else
        show();
    return static_cast<ssize_t>(k);
}

// The ready fd is made readable by whoever turns shown_ on, and cleared by
// the program alone; a read the thread told nobody of, as it saw the fd
// shown, is shown again here. Each side writes one of shown_ and the
// counts and then reads the other, so those accesses are sequentially
// consistent (only a side's look at its own count is relaxed).
void ReadAhead::show() {
    if (!shown_.load() && !shown_.exchange(true)) signal_fd(ready_fd_);
}

void ReadAhead::hide_if_empty(std::size_t head) {
    if (!shown_.exchange(false)) return;
    clear_fd(ready_fd_);
    if (tail_.load() != head || ended_.load()) show();
}

// Until there is room for a whole chunk and no pause: the room at the
// buffer's tail, in one piece; 0 on a stop.
std::size_t ReadAhead::wait_for_room() {
    const std::size_t size = ring_.size();
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    for (;;) {
        if (stopping_.load()) return 0;
        const std::size_t room = size - (tail - head_.load());
        if (!paused_.load() && room >= kReadChunk) return std::min(room, size - tail % size);
        std::unique_lock<std::mutex> hold(lock_);
        thread_waits_ = true;
        // Looked at again after saying so: a take either sees the flag or
        // made the room seen here.
        if (!stopping_ && !paused_ && size - (tail - head_.load()) >= kReadChunk) {
            thread_waits_ = false;
            continue;
        }
        if (stopping_) {
            thread_waits_ = false;
            return 0;
        }
        idle_ = true;
        if (tail != head_.load()) show();  // what was read before the pause
        changed_.notify_all();             // a pause waits for this
        changed_.wait(hold);
        idle_ = false;
        thread_waits_ = false;
    }
}

void ReadAhead::run(int fd) {
    bool hung_up = false;  // the last poll showed a hang-up with nothing to read
    std::size_t room;
    while ((room = wait_for_room()) > 0) {
        // Read first: in a burst the next chunk is there already. Straight
        // into the buffer: the program takes only what lies before tail_.
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        const ssize_t n = ::read(fd, ring_.data() + tail % ring_.size(), room);
        reads_.fetch_add(1, std::memory_order_relaxed);
        if (n > 0) {
            hung_up = false;
            tail_.store(tail + static_cast<std::size_t>(n));
            if (held() >= kTellBytes) show();
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (held() > 0) show();  // all there is for now
            pollfd p[2] = {{fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
            // A hang-up with nothing to read: do not spin on it.
            if (hung_up) p[0].fd = -1;
            if (::poll(p, 2, hung_up ? kHangUpPauseMs : -1) < 0) continue;  // EINTR: look again
            if (p[1].revents) clear_fd(wake_fd_);  // a pause or a stop: wait_for_room tells which
            hung_up = (p[0].revents & (POLLHUP | POLLERR)) && !(p[0].revents & POLLIN);
            continue;
        }
        end_err_ = n == 0 ? 0 : errno;
        ended_ = true;
        show();
        std::lock_guard<std::mutex> hold(lock_);
        changed_.notify_all();
        return;
    }
}

}  // namespace host::bios
