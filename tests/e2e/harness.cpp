/*
 * Runs the vexa binary as a child process in a scratch folder and talks to it through a script
 * file, its redirected output and a pseudo-terminal. In a VexaRun, one reader thread takes bytes
 * off the terminal and appends them to received_ under mutex_; the waiting functions poll that
 * buffer and remove what they return. After the child ends, wait_exit() has the reader drain the
 * line before it may hang up. Free helpers cover plain runs, timed waits and writes, Screen turns
 * a PNG snapshot into one-bit pixels that text can be read from, and Flood fills a line from its
 * own thread.
 */
#include "tests/e2e/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/vdi/vdi_host.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

int elapsed_ms(Clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

// A file that can't be opened gives an empty string, not an error. start() relies on that, since
// it may look at stdout.txt before the child has created it.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives one whole script line with its newline, so results can be joined. The text goes between
// the quotes as it is, with no escaping.
std::string shows(const std::string& text) { return "await-text \"" + text + "\" 60000\n"; }

// The wait for "Select a file" stands before the typing, so the name isn't typed until that text
// is on the screen.
std::string start_capture(const std::string& name) {
    return "menu File \"Echo to file...\"\n" + shows("Select a file") + "type \"" + name +
           "\"\n"
           "button OK\n" +
           shows("Echo to file");
}

// The order matters: the child goes first, then the reader thread, then the descriptors. pid_ is
// -1 once the child has been reaped, and the test for > 0 matters because kill(-1) would signal
// every process this user may signal.
VexaRun::~VexaRun() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    stop_ = true;
    // The reader uses peer_ and may itself close master_ and set it to -1, so both are looked at
    // only after the join.
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) ::close(master_);
    if (peer_ >= 0) ::close(peer_);
    // VEXA_TEST_KEEP_RUNS keeps each run's folder (vexa's output, its
    // files) for a look after a failure.
    if (dir_.empty() || std::getenv("VEXA_TEST_KEEP_RUNS")) return;
    // With an error_code, remove_all reports a failed delete there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

// vexa has ended, so everything it wrote is on the line: a read takes what
// is still on its way inside the kernel too. Once the line is empty, it may
// hang up.
void VexaRun::take_rest() {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(peer_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // peer_ is non-blocking, so an empty line gives -1 with EAGAIN and ends the loop instead
        // of waiting.
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(buf, static_cast<std::size_t>(n));
        ++arrivals_;
    }
    ::close(master_);
    // The -1 keeps read_loop() from coming here again and the destructor from closing the number
    // twice. released_ follows last, because wait_exit() takes it to mean that all bytes are in
    // received_.
    master_ = -1;
    released_ = true;
}

void VexaRun::read_loop() {
    char buf[4096];
    while (!stop_) {
        if (ended_ && master_ >= 0) take_rest();
        pollfd p{peer_, POLLIN, 0};
        // The 20 ms limit lets the loop look at stop_ and ended_ again even when the line is
        // silent.
        if (::poll(&p, 1, 20) <= 0) continue;
        ssize_t n = ::read(peer_, buf, sizeof buf);
        if (n <= 0) {
            // Nothing yet, or the line hung up when vexa ended: everything
            // it sent has been read by then.
            if (p.revents & POLLHUP) hung_up_ = true;
            // After a hangup poll returns at once every time, so without this pause the loop would
            // spin until stop_ is set.
            sleep_ms(5);
            continue;
        }
        // The echo is sent before the lock is taken: write_peer() may wait up to 120 s, and the
        // functions that read received_ would be held up that long.
        if (echo_) write_peer(std::string(buf, static_cast<std::size_t>(n)));
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(buf, static_cast<std::size_t>(n));
        ++arrivals_;
    }
}

// True means the line is open and the reader runs. On false a child may still be alive, for
// instance after the 30 s limit; the destructor then kills it and removes the folder.
bool VexaRun::start(const std::string& script, const std::vector<std::string>& extra) {
    char templ[] = "/tmp/vexa-e2e-XXXXXX";
    if (!::mkdtemp(templ)) return false;
    dir_ = templ;
    {
        // The inner block closes the stream, so the script is fully written before the child is
        // started.
        std::ofstream out(path("script.txt"));
        out << script;
    }
    std::vector<std::string> args = {VEXA_BINARY_DIR "/vexa",
                                     "--headless",
                                     "--script",
                                     path("script.txt"),
                                     "--com1",
                                     "pty",
                                     "--com2",
                                     "loopback",
                                     "--open",
                                     "--rsc-dir",
                                     VEXA_BINARY_DIR};
    args.insert(args.end(), extra.begin(), extra.end());
    // This erases index 1, so "--headless" must stay the second entry of the list above; extra
    // arguments are added at the end and don't shift it.
    if (!x_display_.empty()) args.erase(args.begin() + 1);  // --headless
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        // The relative names below then land in dir_, where stdout_text() and stderr_text() look
        // for them.
        if (::chdir(dir_.c_str()) != 0) ::_exit(127);
        if (!x_display_.empty()) {
            ::setenv("DISPLAY", x_display_.c_str(), 1);
            ::unsetenv("SDL_VIDEODRIVER");
        }
        int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // A negative value means no limit. It is set in the child, so the test process keeps its
        // own limit, but it also covers stdout.txt and stderr.txt.
        if (file_size_limit_ >= 0) {
            rlimit limit{static_cast<rlim_t>(file_size_limit_),
                         static_cast<rlim_t>(file_size_limit_)};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // The pseudo-terminal's path is printed at start.
    const std::string marker = "COM1: pseudo-terminal ";
    Clock::time_point t0 = Clock::now();
    while (elapsed_ms(t0) < 30000) {
        std::string out = stdout_text();
        std::size_t at = out.find(marker);
        if (at != std::string::npos) {
            std::size_t end = out.find('\n', at);
            // The file may be read while the line is half written, so the path is taken only once
            // its newline is there. With the marker at 0 and its 22 characters, "/dev/pts/5" ends
            // at 32, and 32 - 0 - 22 gives its 10 characters.
            if (end != std::string::npos) {
                pty_path_ = out.substr(at + marker.size(), end - at - marker.size());
                // O_NOCTTY keeps the line from becoming this process's controlling terminal.
                // O_NONBLOCK lets reads and writes return at once, which the time limits and
                // take_rest() depend on.
                peer_ = ::open(pty_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
                if (peer_ < 0) return false;
                // Must happen while the child lives. An open copy of the master keeps the line
                // from hanging up when vexa exits, so unread output isn't lost. copied_ remembers
                // the success after master_ goes back to -1.
                master_ = copy_master(pid_);
                copied_ = master_ >= 0;
                reader_ = std::thread([this] { read_loop(); });
                return true;
            }
        }
        int status;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child is reaped here, so its number may be reused and must not be signalled
            // later.
            pid_ = -1;
            return false;
        }
        sleep_ms(10);
    }
    return false;
}

void VexaRun::release(const std::string& name) const {
    std::ofstream out(path(name));
    out << "go\n";
}

bool VexaRun::wait_for_file(const std::string& name, int timeout_ms) const {
    Clock::time_point t0 = Clock::now();
    while (elapsed_ms(t0) < timeout_ms) {
        if (exists(path(name))) return true;  // a snapshot is renamed into place whole
        sleep_ms(10);
    }
    return false;
}

// Gives the exit code, or 128 plus the signal number: a child ended by SIGSEGV (11) gives 139. A
// child still running at the limit is killed and gives -1. pid is set to -1 once reaped, so a
// second call returns -1 at once.
int wait_child(pid_t& pid, int timeout_ms) {
    if (pid < 0) return -1;
    Clock::time_point t0 = Clock::now();
    while (elapsed_ms(t0) < timeout_ms) {
        int status;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        sleep_ms(10);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
    return -1;
}

int VexaRun::wait_exit(int timeout_ms) {
    const int status = wait_child(pid_, timeout_ms);
    // Set only after the child is reaped, since the reader takes it to mean that vexa writes
    // nothing more. The wait below has its own timeout_ms, so the whole call can take about twice
    // that.
    ended_ = true;
    Clock::time_point t0 = Clock::now();
    while (copied_ && !released_ && elapsed_ms(t0) < timeout_ms) sleep_ms(5);
    return status;
}

// Standard output is thrown away and standard error comes back in err. A child that fails before
// or at exec gives 127; a failed fork gives -1 and leaves err as it was.
int run_vexa(const std::string& dir, const std::vector<std::string>& args,
             const std::string& input_path, std::string& err, int timeout_ms) {
    // Everything the child needs is made before the fork: it may run beside
    // other threads, so between fork and exec it must not allocate.
    std::vector<std::string> argv_text = {VEXA_BINARY_DIR "/vexa"};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string err_path = dir + "/run-stderr.txt";
    const std::string in_path = input_path.empty() ? "/dev/null" : input_path;
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(127);
        int in = ::open(in_path.c_str(), O_RDONLY);
        int out = ::open("/dev/null", O_WRONLY);
        int e = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || e < 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(e, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = wait_child(pid, timeout_ms);
    err = slurp(err_path);
    return status;
}

// True only when every byte was taken. A short write goes on from done. The time limit holds only
// for a non-blocking fd, as a blocking write could wait past it.
bool write_all(int fd, const std::string& bytes, int timeout_ms) {
    std::size_t done = 0;
    Clock::time_point t0 = Clock::now();
    while (done < bytes.size() && elapsed_ms(t0) < timeout_ms) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            break;  // the other side is gone
        } else {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 50);
        }
    }
    return done == bytes.size();
}

bool VexaRun::write_peer(const std::string& bytes) const { return write_all(peer_, bytes, 120000); }

// Returns once no chunk has come for quiet_ms. Each arrival restarts that clock and there is no
// overall limit, so a line that never falls quiet keeps it waiting.
std::string VexaRun::read_peer(int quiet_ms) {
    long seen = arrivals_;
    Clock::time_point quiet_since = Clock::now();
    while (elapsed_ms(quiet_since) < quiet_ms) {
        sleep_ms(5);
        if (arrivals_ != seen) {
            seen = arrivals_;
            quiet_since = Clock::now();
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::string got;
    got.swap(received_);
    return got;
}

// Drops everything up to and including the match and keeps the rest: with "abcOKde" and want "OK",
// 3 + 2 characters go and "de" stays. On a timeout nothing is removed.
bool VexaRun::wait_peer(const std::string& want, int timeout_ms) {
    Clock::time_point t0 = Clock::now();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            std::size_t at = received_.find(want);
            if (at != std::string::npos) {
                received_.erase(0, at + want.size());
                return true;
            }
        }
        if (elapsed_ms(t0) >= timeout_ms) return false;
        sleep_ms(5);
    }
}

// Takes the whole buffer, so the result can be longer than count, or shorter after a timeout.
std::string VexaRun::peer_bytes(std::size_t count, int timeout_ms) {
    Clock::time_point t0 = Clock::now();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (received_.size() >= count || elapsed_ms(t0) >= timeout_ms) {
                std::string got;
                got.swap(received_);
                return got;
            }
        }
        sleep_ms(5);
    }
}

// Like wait_peer(), but hands over what it removes: "abcOKde" with end "OK" gives "abcOK" and
// leaves "de". After a timeout it gives all there is.
std::string VexaRun::peer_through(const std::string& end, int timeout_ms) {
    Clock::time_point t0 = Clock::now();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const std::size_t at = received_.find(end);
            if (at != std::string::npos || elapsed_ms(t0) >= timeout_ms) {
                const std::size_t n = at == std::string::npos ? received_.size() : at + end.size();
                std::string got = received_.substr(0, n);
                received_.erase(0, n);
                return got;
            }
        }
        sleep_ms(5);
    }
}

// When a master copy was made, call wait_exit() first: the line can't hang up until the reader has
// closed that copy, and this would wait out its time.
std::string VexaRun::rest_of_peer(int timeout_ms) {
    Clock::time_point t0 = Clock::now();
    while (!hung_up_ && elapsed_ms(t0) < timeout_ms) sleep_ms(5);
    std::lock_guard<std::mutex> lock(mutex_);
    std::string got;
    got.swap(received_);
    return got;
}

std::string VexaRun::stdout_text() const { return slurp(path("stdout.txt")); }
std::string VexaRun::stderr_text() const { return slurp(path("stderr.txt")); }

bool Screen::load(const std::string& png_path) {
    png_image image;
    // libpng's simplified reader wants a zeroed structure with the version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, png_path.c_str())) return false;
    // libpng converts any input to one byte per pixel, so rows are width_ bytes apart in the loop
    // below. Values up to 127 become ink (1), and 128 and above become 0.
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> grey(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) return false;
    width_ = static_cast<int>(image.width);
    height_ = static_cast<int>(image.height);
    pixels_ = host::Framebuffer(width_, height_);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            pixels_.set_pixel(x, y, grey[static_cast<std::size_t>(y) * width_ + x] < 128 ? 1 : 0);
    return true;
}

int Screen::pixel(int x, int y) const { return pixels_.pixel(x, y); }

int Screen::cell(int x, int top) const { return host::read_cell(pixels_, x, top); }

std::string Screen::row(int x, int top, int n) const {
    std::string s;
    for (int i = 0; i < n; ++i) {
        // Cells are 8 pixels wide, so the fourth (i = 3) starts at x + 24.
        int c = cell(x + 8 * i, top);
        if (c < 0) break;  // the cursor bar, or the window's edge
        s += static_cast<char>(c);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
    return s;
}

// Unlike row(), this keeps all n places: an unreadable cell becomes '?' and trailing blanks stay,
// so positions in the string match columns.
std::string Screen::cells(int x, int top, int n) const {
    std::string s;
    for (int i = 0; i < n; ++i) {
        int c = cell(x + 8 * i, top);
        s += c < 0 ? '?' : static_cast<char>(c);
    }
    return s;
}

// Dark pixels are stored as 1, so the sum is their count.
int Screen::ink(int x, int top, int w, int h) const {
    int n = 0;
    for (int y = top; y < top + h; ++y)
        for (int cx = x; cx < x + w; ++cx) n += pixel(cx, y);
    return n;
}

bool Screen::find(const std::string& text, int& x, int& top) const {
    return host::find_text(pixels_, text, x, top);
}

// A copy of the process's master of a pseudo-terminal (-1 when none).
int copy_master(pid_t pid, bool nonblocking) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(fds.c_str());
    if (!dir) return -1;
    int target = -1;
    while (dirent* e = ::readdir(dir)) {
        char link[256];
        // readlink adds no final zero, hence the spare byte. The "." and ".." entries aren't
        // links, so they fail here and are skipped.
        const ssize_t n = ::readlink((fds + "/" + e->d_name).c_str(), link, sizeof link - 1);
        if (n <= 0) continue;
        link[n] = 0;
        if (std::strcmp(link, "/dev/ptmx") == 0 || std::strcmp(link, "/dev/pts/ptmx") == 0)
            target = std::atoi(e->d_name);
    }
    ::closedir(dir);
    // By number: this C library's header for them lacks C++ linkage.
    const int pidfd = target < 0 ? -1 : static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) return -1;
    const int fd = static_cast<int>(::syscall(SYS_pidfd_getfd, pidfd, target, 0));
    ::close(pidfd);
    // The copy shares its open file, and so its status flags, with the child's descriptor:
    // O_NONBLOCK set here applies to vexa's end too.
    if (fd >= 0 && nonblocking) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// All that fd gives until want bytes came, for at most a minute.
std::string read_until(int fd, std::size_t want) {
    std::string got;
    char buf[4096];
    // 600 rounds of 100 ms make the minute. A round that reads data uses one up too, and the last
    // read may go past want, so the result can be shorter or longer than want.
    for (int i = 0; i < 600 && got.size() < want; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

const std::string kFloodPattern =
    "the flood goes on and on, 0123456789 abcdefghijklmnopqrstuvwxyz\n";

// A limit of 0 writes until end(); otherwise 2000 would go out as at most 1500 and then the rest.
// The pattern has 64 bytes, so stream grows to 1600, enough for 1500 from any offset up to 63.
Flood::Flood(const std::string& path, std::size_t limit)
    : thread_([this, path, limit] {
          const int line = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
          if (line < 0) return;
          std::string stream;
          while (stream.size() < 1500 + kFloodPattern.size()) stream += kFloodPattern;
          std::size_t sent = 0;
          while (on_ && (limit == 0 || sent < limit)) {
              const std::size_t piece =
                  limit == 0 ? 1500 : std::min<std::size_t>(1500, limit - sent);
              // The offset keeps the pattern unbroken after short writes: with 1500 sent, 1500 %
              // 64 = 28, so the next piece starts at byte 28.
              const ssize_t n = ::write(line, stream.data() + sent % kFloodPattern.size(), piece);
              if (n > 0) {
                  sent += static_cast<std::size_t>(n);
                  written_ = sent;
              } else {
                  // The line is full or the write failed; the short wait lets the loop see on_
                  // change soon.
                  pollfd p{line, POLLOUT, 0};
                  ::poll(&p, 1, 5);
              }
          }
          ::close(line);
          done_ = true;
      }) {}

void Flood::end() {
    // Cleared before the join, or a flood without limit would never finish. A second call finds
    // nothing to join and does no harm.
    on_ = false;
    if (thread_.joinable()) thread_.join();
}

}  // namespace e2e
