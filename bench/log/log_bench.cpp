// How soon a byte from the line is in VEXA's line log for a reader that
// follows the file as `tail -f` does (inotify, then a read of what was
// added): from the peer's write of a short line to the record that holds
// it, one sample per line, median and 99th percentile. The reference, in
// the same run: `cat` reading the other side of a pseudo-terminal of its
// own into a file opened for appending, followed the same way.
//
// Exits non-zero (with the reason) when a sample times out, a record does
// not hold what was written or a run cannot start.
//
// Usage: log_bench [--quick]    --quick: 10 samples instead of 100
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "log_bench: FAILED: %s\n", why.c_str());
    std::exit(1);
}

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string make_dir() {
    std::string templ = "/tmp/log-bench-XXXXXX";
    if (!::mkdtemp(templ.data())) fail("cannot make a folder in /tmp");
    return templ;
}

void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    const Clock::time_point t0 = Clock::now();
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (seconds_since(t0) > 10) fail("the line took nothing for 10 s");
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
    }
}

// A pause of 2 to 21 ms between samples, by a fixed sequence, so the
// samples do not fall into step with anything periodic.
int gap_ms(int i) { return 2 + (i * 7) % 20; }

// Follows a growing file as tail -f does: woken by inotify, it reads what
// was added since the last look.
class Follower {
public:
    explicit Follower(const std::string& path) {
        notify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        file_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (notify_ < 0 || file_ < 0 || ::inotify_add_watch(notify_, path.c_str(), IN_MODIFY) < 0)
            fail("cannot follow " + path);
        read_new();
    }
    ~Follower() {
        ::close(notify_);
        ::close(file_);
    }
    // Waits until the file holds want after what it held before; the time
    // when it was read, or fails after 5 s.
    Clock::time_point until(const std::string& want) {
        const Clock::time_point t0 = Clock::now();
        for (;;) {
            read_new();
            if (seen_.find(want) != std::string::npos) {
                const Clock::time_point at = Clock::now();
                seen_.clear();
                return at;
            }
            if (seconds_since(t0) > 5) fail("no record of " + want + " within 5 s");
            pollfd p{notify_, POLLIN, 0};
            ::poll(&p, 1, 100);
            char events[4096];
            while (::read(notify_, events, sizeof events) > 0) {
            }
        }
    }

private:
    void read_new() {
        char buf[65536];
        ssize_t n;
        while ((n = ::read(file_, buf, sizeof buf)) > 0)
            seen_.append(buf, static_cast<std::size_t>(n));
    }
    int notify_ = -1;
    int file_ = -1;
    std::string seen_;  // read since the last sample was found
};

struct Latency {
    std::vector<double> s;
    void print(const char* who, std::size_t asked) const {
        if (s.size() != asked)
            fail(std::string(who) + ": " + std::to_string(s.size()) + " of " +
                 std::to_string(asked) + " samples");
        std::vector<double> v = s;
        std::sort(v.begin(), v.end());
        std::printf("  %-34s %4zu of %4zu samples  median %7.0f us  p99 %7.0f us\n", who, v.size(),
                    asked, v[v.size() / 2] * 1e6,
                    v[std::min(v.size() - 1, v.size() * 99 / 100)] * 1e6);
    }
    double median() const {
        std::vector<double> v = s;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

// Each sample: a line of its own from the peer, timed to its record. in_log
// is how the record shows it (VEXA escapes the line end).
Latency measure(int peer, const std::string& log, int samples, bool escaped) {
    Follower follow(log);
    Latency out;
    for (int i = 0; i < samples; ++i) {
        ::usleep(static_cast<useconds_t>(gap_ms(i) * 1000));
        char line[32];
        std::snprintf(line, sizeof line, "sample %04d\r", i);
        const std::string in_log = escaped ? std::string(line, 11) + "\\r" : line;
        const Clock::time_point t0 = Clock::now();
        write_all(peer, line);
        out.s.push_back(std::chrono::duration<double>(follow.until(in_log) - t0).count());
    }
    return out;
}

// out_fd takes standard output, and standard error too when err is set.
pid_t spawn(const std::string& dir, std::vector<std::string> args, int in_fd, int out_fd,
            bool err = false) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        if (in_fd >= 0) ::dup2(in_fd, 0);
        if (out_fd >= 0) ::dup2(out_fd, 1);
        if (out_fd >= 0 && err) ::dup2(out_fd, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

void end(pid_t pid) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

bool wait_until(const std::string& path, const std::string& text, double limit_s) {
    const Clock::time_point t0 = Clock::now();
    while (slurp(path).find(text) == std::string::npos) {
        if (seconds_since(t0) > limit_s) return false;
        ::usleep(10000);
    }
    return true;
}

Latency vexa_latency(int samples) {
    const std::string dir = make_dir();
    std::ofstream(dir + "/script.txt") << "wait 300\nbutton OK\nawait done\n";
    const int out = ::open((dir + "/stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t pid =
        spawn(dir,
              {VEXA_BINARY_DIR "/vexa", "--headless", "--open", "--com1", "pty", "--com2", "none",
               "--log", "line.log", "--script", "script.txt", "--rsc-dir", VEXA_BINARY_DIR},
              -1, out, true);
    ::close(out);
    const std::string marker = "COM1: pseudo-terminal ";
    if (!wait_until(dir + "/stdout.txt", marker, 30)) fail("VEXA did not start");
    const std::string said = slurp(dir + "/stdout.txt");
    const std::size_t at = said.find(marker) + marker.size();
    const std::string pty = said.substr(at, said.find('\n', at) - at);
    // Talking: the port dialog has set the line up.
    if (!wait_until(dir + "/line.log", " COM1 SET ", 30)) fail("VEXA did not start talking");
    const int peer = ::open(pty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (peer < 0) fail("cannot open " + pty);
    Latency l = measure(peer, dir + "/line.log", samples, true);
    std::ofstream(dir + "/done") << "done\n";
    end(pid);
    ::close(peer);
    return l;
}

// cat with a pseudo-terminal's master on its input, appending to a file.
Latency cat_latency(int samples) {
    const std::string dir = make_dir();
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, name, sizeof name) != 0)
        fail("no pseudo-terminal for cat");
    const int peer = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios raw{};
    ::tcgetattr(peer, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(peer, TCSANOW, &raw);
    const std::string log = dir + "/cat.log";
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_TRUNC, 0644);
    const pid_t pid = spawn(dir, {"cat"}, master, out);
    ::close(out);
    Latency l = measure(peer, log, samples, false);
    end(pid);
    ::close(peer);
    ::close(master);
    return l;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int samples = quick ? 10 : 100;
    std::printf("From a line written by the peer to its record, followed as tail -f does:\n");
    const Latency vexa = vexa_latency(samples);
    const Latency cat = cat_latency(samples);
    vexa.print("VEXA's line log", static_cast<std::size_t>(samples));
    cat.print("cat into a file (reference)", static_cast<std::size_t>(samples));
    std::printf("  median ratio VEXA / cat: %.2f\n", vexa.median() / cat.median());
    return 0;
}
