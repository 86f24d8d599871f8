// Running the real vexa binary headless, with a script and a pseudo-terminal
// peer, for end-to-end tests.
//
//   VexaRun::start     spawn vexa in a fresh folder with a script; COM1 is a
//                      new pseudo-terminal, whose slave the test opens as
//                      the peer
//   VexaRun::release   create a barrier file; the script's `await NAME`
//                      waits for it, so the test can act first
//   VexaRun::wait_for_file / wait_exit   bounded waits
//   VexaRun::write_peer / read_peer / wait_peer / peer_bytes / peer_through /
//   VexaRun::rest_of_peer   the other end of the line
//   Screen              a snapshot PNG read back, with text search
//   shows / start_capture   script lines that wait for what the screen shows
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/vdi/framebuffer.h"

namespace e2e {

class VexaRun {
public:
    ~VexaRun();
    // extra: further vexa options. The script is written to the run's folder.
    // True once vexa has told the pseudo-terminal's path and the peer has it
    // open: a script that may end sooner must hold (`await`) until the test
    // lets it go, or the line is gone before the peer is there.
    bool start(const std::string& script, const std::vector<std::string>& extra = {});
    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    const std::string& pty_path() const { return pty_path_; }
    pid_t pid() const { return pid_; }
    void release(const std::string& name) const;
    bool wait_for_file(const std::string& name, int timeout_ms) const;
    // The exit status, or -1 when it had to be killed after timeout_ms.
    // Once it returns, the peer has read everything vexa sent.
    int wait_exit(int timeout_ms);
    bool write_peer(const std::string& bytes) const;
    // What the peer has received so far (it reads all the time, and the
    // line stays up until it has all that vexa sent), once quiet_ms have
    // passed with nothing new; the bytes returned are not returned again.
    std::string read_peer(int quiet_ms);
    // Waits until the peer has received want, for at most timeout_ms; what
    // came up to its end is used up. True when it came.
    bool wait_peer(const std::string& want, int timeout_ms);
    // Waits until the peer has received count bytes, for at most
    // timeout_ms; returns (and uses up) all that came, count or more.
    std::string peer_bytes(std::size_t count, int timeout_ms);
    // Waits until end has been received, for at most timeout_ms; returns
    // (and uses up) all that came up to and with it, or all that came.
    std::string peer_through(const std::string& end, int timeout_ms);
    // Once vexa has ended: what the peer received and was not used up,
    // taken once the line has hung up (at most timeout_ms), so nothing
    // vexa sent is still on its way.
    std::string rest_of_peer(int timeout_ms);
    // The peer sends back everything it receives from now on.
    void echo_peer(bool on) { echo_ = on; }
    // Before start: no file vexa writes may grow past bytes (ulimit -f).
    void limit_file_size(long bytes) { file_size_limit_ = bytes; }
    // Before start: a window on this X display instead of headless.
    void show_on(const std::string& x_display) { x_display_ = x_display; }
    std::string stdout_text() const;
    std::string stderr_text() const;

private:
    std::string dir_;
    std::string pty_path_;
    pid_t pid_ = -1;
    int peer_ = -1;
    long file_size_limit_ = -1;
    std::string x_display_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> echo_{false};
    std::mutex mutex_;
    std::string received_;
    std::atomic<long> arrivals_{0};
    std::atomic<bool> hung_up_{false};
    // A copy of vexa's master (-1 where the system allows none): when vexa
    // ends, the line would hang up at once and the kernel drop what the
    // peer has not read yet; with the copy it stays until the peer has it.
    // Only the reader uses it once it runs.
    int master_ = -1;
    bool copied_ = false;
    std::atomic<bool> ended_{false};     // vexa has ended: the reader takes the rest
    std::atomic<bool> released_{false};  // and has let the line go
    void read_loop();
    void take_rest();
};

// A snapshot read back from its PNG file, read as the host reads its screen
// (host::read_cell, host::find_text).
class Screen {
public:
    bool load(const std::string& png_path);
    int width() const { return width_; }
    int height() const { return height_; }
    int pixel(int x, int y) const;
    // The character whose 8 x 16 cell has its top left at (x, top), or -1.
    int cell(int x, int top) const;
    // Up to n characters from (x, top), up to the first cell that is no
    // character (the cursor bar, the window's edge), trailing blanks removed.
    std::string row(int x, int top, int n) const;
    // Every one of n cells from (x, top): its character, or '?' for a cell
    // that is none (the cursor bar's cell among them); nothing is trimmed.
    std::string cells(int x, int top, int n) const;
    // The black pixels in a rectangle.
    int ink(int x, int top, int w, int h) const;
    // Where text starts on screen (its first cell's top left), or false.
    bool find(const std::string& text, int& x, int& top) const;

private:
    int width_ = 0;
    int height_ = 0;
    host::Framebuffer pixels_{1, 1};
};

std::string slurp(const std::string& path);

// Script lines: one that holds until the screen shows text, for as long
// as a loaded machine may need; and those that start a capture into name
// from talk mode and wait until the window says it runs.
std::string shows(const std::string& text);
std::string start_capture(const std::string& name);

// Runs vexa with args (nothing added) in folder dir, its standard input from
// input_path ("" for /dev/null), its standard error kept in err: the exit
// status as wait_child gives it.
int run_vexa(const std::string& dir, const std::vector<std::string>& args,
             const std::string& input_path, std::string& err, int timeout_ms);

// Writes all of bytes to fd, waiting while it is full, for at most
// timeout_ms; true when everything went.
bool write_all(int fd, const std::string& bytes, int timeout_ms);

// Waits for a child to end: its exit status (128 + the signal when one
// ended it), or -1 when it had to be killed after timeout_ms. pid becomes -1.
int wait_child(pid_t& pid, int timeout_ms);

// A copy of the process's master of a pseudo-terminal (-1 when none, errno
// ENOSYS or EPERM where the system lets no process copy another's): the
// line then outlives the process, and what it did not read stays readable.
// Tests take it through E2E_COPY_MASTER (tests/e2e/master_copy.h).
int copy_master(pid_t pid, bool nonblocking = false);
// All that fd gives until want bytes came, for at most a minute.
std::string read_until(int fd, std::size_t want);

// A line of a flood; no CR, so a capture holds the bytes as they came.
extern const std::string kFloodPattern;

// kFloodPattern written to the line at path over and over until the flood
// ends (or limit bytes went, when limit is not 0), counted as the kernel
// took it: written() is exact. Pieces of a size that reads of the line do
// not divide evenly, so a drain's bound may fall inside what one read
// brought.
class Flood {
public:
    explicit Flood(const std::string& path, std::size_t limit = 0);
    ~Flood() { end(); }
    void end();
    std::size_t written() const { return written_; }
    // All of a limited flood went.
    bool done() const { return done_; }

private:
    std::atomic<bool> on_{true};
    std::atomic<bool> done_{false};
    std::atomic<std::size_t> written_{0};
    std::thread thread_;
};

}  // namespace e2e
