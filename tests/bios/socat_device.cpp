/*
 * Runs socat as a child process to stand in for a serial device, with one pipe into its standard
 * input and one out of its standard output. Starting it ends any earlier child, forks, polls until
 * the new terminal is in raw mode, and only then makes the public link. After that, writes go into
 * the first pipe and reads gather from the second in a buffer that lasts between calls. Ending the
 * child closes both pipes and reaps it; the destructor does the same.
 */
#include "tests/bios/socat_device.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>

namespace vexa_test {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll takes a negative timeout as a wait without end.
int ms_left(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The pseudo-terminal socat's own link names, once socat has set it up
// (raw, no echo: canonical input and echo are off); "" until then.
std::string set_up_line(const std::string& own_link) {
    char target[PATH_MAX];
    // One byte is held back because readlink adds no terminator.
    const ssize_t n = readlink(own_link.c_str(), target, sizeof target - 1);
    if (n <= 0) return {};
    target[n] = 0;
    const int fd = open(target, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    termios t{};
    const bool raw = tcgetattr(fd, &t) == 0 && !(t.c_lflag & (ICANON | ECHO));
    close(fd);
    return raw ? std::string(target) : std::string();
}

}  // namespace

SocatDevice::~SocatDevice() {
    pull_out();
    if (own_dir_.empty()) return;
    unlink((own_dir_ + "/line").c_str());
    rmdir(own_dir_.c_str());
}

bool SocatDevice::plug_in(int timeout_ms) {
    pull_out();
    if (own_dir_.empty()) {
        char dir[] = "/tmp/vexa-socat-XXXXXX";
        if (!mkdtemp(dir)) return false;
        own_dir_ = dir;
    }
    const std::string own_link = own_dir_ + "/line";
    unlink(own_link.c_str());  // left by a socat that was killed
    int in[2], out[2];
    // Close-on-exec keeps socat from inheriting the parent's pipe ends, which would hide end of
    // file from it. The copies dup2 makes on 0 and 1 lack the flag and survive the exec.
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    const std::string address = "pty,link=" + own_link + ",raw,echo=0";
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        execlp("socat", "socat", address.c_str(), "STDIO", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the child's ends closed here, a read sees end of file once socat is gone.
    close(in[0]);
    close(out[1]);
    to_line_ = in[1];
    from_line_ = out[0];
    fcntl(from_line_, F_SETFL, fcntl(from_line_, F_GETFL) | O_NONBLOCK);
    pending_.clear();
    // Tested only after both descriptors are stored, so that the next pull_out closes them even
    // when fork failed.
    if (pid_ < 0) return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string line;
    while ((line = set_up_line(own_link)).empty()) {
        if (ms_left(deadline) == 0 || waitpid(pid_, nullptr, WNOHANG) == pid_) return false;
        usleep(1000);
    }
    // Made new in place of one left behind, as socat makes its own.
    unlink(link_.c_str());
    return symlink(line.c_str(), link_.c_str()) == 0;
}

void SocatDevice::pull_out(bool hard) {
    if (to_line_ >= 0) close(to_line_);
    if (from_line_ >= 0) close(from_line_);
    to_line_ = from_line_ = -1;
    if (pid_ > 0) {
        kill(pid_, hard ? SIGKILL : SIGTERM);
        waitpid(pid_, nullptr, 0);
        // Ended, socat removes its own link; the device's goes with it.
        if (!hard) unlink(link_.c_str());
    }
    pid_ = -1;
}

bool SocatDevice::write_all(const std::string& bytes, int timeout_ms) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(to_line_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd p{to_line_, POLLOUT, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return false;
    }
    return true;
}

// Bytes past the end character stay for the next call: with "h1\nh2\n" pending, the first call
// returns "h1\n" and the second "h2\n". On timeout, end of file or a read error it returns
// whatever came, without the end character, and leaves the buffer empty.
std::string SocatDevice::read_until(char end, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const std::size_t at = pending_.find(end);
        if (at != std::string::npos) {
            std::string line = pending_.substr(0, at + 1);
            pending_.erase(0, at + 1);
            return line;
        }
        pollfd p{from_line_, POLLIN, 0};
        if (poll(&p, 1, ms_left(deadline)) <= 0) break;
        char buf[4096];
        const ssize_t n = read(from_line_, buf, sizeof buf);
        if (n <= 0) break;
        pending_.append(buf, static_cast<std::size_t>(n));
    }
    std::string rest;
    rest.swap(pending_);
    return rest;
}

}  // namespace vexa_test
