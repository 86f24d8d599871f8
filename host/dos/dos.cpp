// DOS file handles over the host's files.
//
// A table of kMaxOpen slots; DOS handle 5 + i names slot i, whatever host
// descriptor it holds. Only regular files are served: a folder, FIFO or
// device is refused before it is opened (so no device sees an open) and
// again after (so a name swapped in between changes nothing), and every
// open is non-blocking, so a FIFO never stalls the program. A file is only
// written at its own path: a symbolic link there is refused for writing
// (reading follows it), and so is a file nobody may write.
#include "pc/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "host/dos/dos_path.h"
#include "host/dos/failure_limits.h"
#include "host/host.h"
#include "host/trace.h"

namespace host {
namespace {

constexpr int kFirstHandle = 5;  // 0..4 are DOS's own standard handles
constexpr int kMaxOpen = 20;

enum Access : uint8_t { kRead = 1, kWrite = 2 };

struct Slot {
    int fd = -1;
    uint8_t access = 0;
    std::string path;   // the host's path, for what standard error tells
    bool told = false;  // a failed write has been told on standard error
};

struct DosState {
    std::array<Slot, kMaxOpen> slots{};
};

DosState& state() {
    static DosState s;
    return s;
}

Slot* slot_of(int16_t handle) {
    int i = handle - kFirstHandle;
    if (i < 0 || i >= kMaxOpen) return nullptr;
    Slot& s = state().slots[static_cast<std::size_t>(i)];
    return s.fd < 0 ? nullptr : &s;
}

int free_slot() {
    for (int i = 0; i < kMaxOpen; ++i)
        if (state().slots[static_cast<std::size_t>(i)].fd < 0) return i;
    return -1;
}

// The folder that holds path, and the name in it.
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".")
           : slash == 0               ? std::string("/")
                                      : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ENOENT is "file not found" when the folder exists, else "path not found".
int16_t missing_error(const std::string& path) {
    struct stat st;
    if (::stat(folder_of(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return DOS_ENOFILE;
    return DOS_ENOPATH;
}

int16_t fail(int err, const std::string& path) {
    if (err == ENOENT) return static_cast<int16_t>(-missing_error(path));
    return static_cast<int16_t>(-dos::dos_error_of(err));
}

void close_quietly(int fd) {
    // A close interrupted on Linux has released the descriptor all the same.
    ::close(fd);
}

// A file that nobody may write: refused for writing even where the host
// would let this process (root) write it.
bool read_only(const struct stat& st) { return (st.st_mode & 0222) == 0; }

// Takes a descriptor just opened at path into a free slot, emptying the
// file first when asked; -error when it is no regular file, or a file found
// there (not just created) opened for writing that nobody may write.
int16_t take(int fd, const std::string& path, uint8_t access, bool created, bool truncate) {
    if (fd < 0) {
        // With O_NOFOLLOW a symbolic link in the last place is ELOOP: it
        // may lead anywhere, so nothing is written through it.
        if (errno == ELOOP && (access & kWrite)) return -DOS_EACCES;
        return fail(errno, path);
    }
    struct stat st;
    const bool bad = ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
                     ((access & kWrite) && !created && read_only(st));
    if (bad || (truncate && ::ftruncate(fd, 0) != 0)) {
        int16_t error = bad ? -DOS_EACCES : static_cast<int16_t>(-dos::dos_error_of(errno));
        close_quietly(fd);
        return error;
    }
    int index = free_slot();
    Slot& s = state().slots[static_cast<std::size_t>(index)];
    s = Slot{fd, access, path, false};
    return static_cast<int16_t>(kFirstHandle + index);
}

constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Open flags and access bits for one DOS open; result: handle or -error.
// A file opened for writing is the one at the path itself, never one a
// symbolic link leads to.
int16_t open_regular(const std::string& path, int flags, uint8_t access) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return -DOS_EACCES;
    if (free_slot() < 0) return -DOS_EMFILE;
    if (access & kWrite) flags |= O_NOFOLLOW;
    int fd;
    do {
        fd = ::open(path.c_str(), flags | kOpenFlags);
    } while (fd < 0 && errno == EINTR);
    return take(fd, path, access, false, false);
}

// DOS create: a new file, or the regular file at the path emptied. Opened
// in its folder without following a link: a new file with O_EXCL, so no
// link left there (dangling or swapped in) makes a file elsewhere, and an
// existing one without O_TRUNC, emptied only once it is known to be a
// regular file that may be written.
int16_t create_regular(const std::string& path, mode_t mode) {
    const std::string name = name_of(path);
    if (free_slot() < 0) return -DOS_EMFILE;
    const int dir = ::open(folder_of(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return fail(errno, path);
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
        ::close(dir);  // so no device sees an open, and no link is followed
        return -DOS_EACCES;
    }
    // A file that goes between the two opens is looked for again.
    int fd = -1;
    bool existing = false;
    for (int attempt = 0; attempt < 16; ++attempt) {
        fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags, mode);
        existing = fd < 0 && errno == EEXIST;
        if (existing) fd = ::openat(dir, name.c_str(), O_RDWR | O_NOFOLLOW | kOpenFlags);
        if (fd >= 0 || (errno != EINTR && errno != ENOENT)) break;
    }
    const int err = errno;
    ::close(dir);
    errno = err;
    return take(fd, path, kRead | kWrite, !existing, existing);
}

int16_t do_open(const char* path, uint8_t mode) {
    dos::HostPath hp = dos::map_dos_path(path ? path : "");
    if (hp.error) return static_cast<int16_t>(-hp.error);
    switch (mode & 0x07) {
        case 0: return open_regular(hp.path, O_RDONLY, kRead);
        case 1: return open_regular(hp.path, O_WRONLY, kWrite);
        case 2: return open_regular(hp.path, O_RDWR, kRead | kWrite);
        default: return -DOS_EINVACC;
    }
}

int16_t do_create(const char* path, uint16_t attributes) {
    dos::HostPath hp = dos::map_dos_path(path ? path : "");
    if (hp.error) return static_cast<int16_t>(-hp.error);
    if (attributes & 0x18) return -DOS_EACCES;        // a volume label or a folder: not a file
    mode_t mode = (attributes & 0x01) ? 0444 : 0644;  // the umask still applies
    return create_regular(hp.path, mode);
}

int16_t do_close(int16_t handle) {
    Slot* s = slot_of(handle);
    if (!s) return -DOS_EBADF;
    int rc = ::close(s->fd);
    int err = errno;
    *s = Slot{};
    if (rc != 0 && err != EINTR) return static_cast<int16_t>(-dos::dos_error_of(err));
    return 0;
}

int16_t do_read(int16_t handle, void* buffer, uint16_t count) {
    Slot* s = slot_of(handle);
    if (!s) return -DOS_EBADF;
    if (!(s->access & kRead)) return -DOS_EACCES;
    // The result is a signed word: at most 32767 bytes per call.
    std::size_t want = std::min<std::size_t>(count, std::numeric_limits<int16_t>::max());
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t got = 0;
    while (got < want) {
        std::size_t ask = want - got;
        int err = 0;
        if (dos::test_room && (ask = dos::test_room(false, ask, err)) == 0) {
            if (got > 0) break;
            return static_cast<int16_t>(-dos::dos_error_of(err));
        }
        ssize_t n = ::read(s->fd, out + got, ask);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (got > 0) break;  // deliver what came; the error shows on the next read
            return static_cast<int16_t>(-dos::dos_error_of(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        if (dos::test_used) dos::test_used(false, static_cast<std::size_t>(n));
    }
    return static_cast<int16_t>(got);
}

// A write with a count of 0 sets the file's length to the current position.
int16_t truncate_here(int fd) {
    off_t here = ::lseek(fd, 0, SEEK_CUR);
    if (here < 0 || ::ftruncate(fd, here) != 0)
        return static_cast<int16_t>(-dos::dos_error_of(errno));
    return 0;
}

bool disk_full(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

// Why a write stopped, once a file, on standard error: the program's alert
// cannot tell a full disk from a file at its size limit or one deleted.
void tell_once(Slot& s, int err) {
    if (s.told) return;
    s.told = true;
    const char* why = err == EFBIG ? "the file reached its size limit (ulimit -f)"
                      : err == ENOSPC || err == EDQUOT ? "the disk is full"
                      : err == ENOENT                  ? "the file was deleted while it was written"
                                                       : std::strerror(err);
    std::fprintf(stderr, "vexa: writing %s stopped: %s\n", s.path.c_str(), why);
}

// A file deleted while it is open takes every byte still written and keeps
// none: the writer is told instead, at its next write. Only the link count
// is asked for: a stat that asks for the file's times as well makes the
// file system stamp each later write with a fresh time and write the
// file's inode anew, which about doubled the cost of each 512-byte block
// a capture writes.
bool deleted(int fd) {
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_NLINK, &sx) == 0 && (sx.stx_mask & STATX_NLINK))
        return sx.stx_nlink == 0;
    struct stat st;  // a system without statx
    return ::fstat(fd, &st) == 0 && st.st_nlink == 0;
}

// Everything, or the bytes that did reach the file: a full disk is a short
// count with no error (as DOS reports it), other failures an error when
// nothing was written, a file deleted meanwhile error 2. Bytes written are
// never written again.
int16_t do_write(int16_t handle, const void* buffer, uint16_t count) {
    Slot* s = slot_of(handle);
    if (!s) return -DOS_EBADF;
    if (!(s->access & kWrite)) return -DOS_EACCES;
    if (deleted(s->fd)) {
        tell_once(*s, ENOENT);
        return -DOS_ENOFILE;
    }
    if (count == 0) return truncate_here(s->fd);
    std::size_t want = std::min<std::size_t>(count, std::numeric_limits<int16_t>::max());
    const auto* in = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < want) {
        std::size_t ask = want - done;
        int err = 0;
        ssize_t n = -1;
        if (!dos::test_room || (ask = dos::test_room(true, ask, err)) > 0) {
            n = ::write(s->fd, in + done, ask);
            err = errno;
        }
        if (n < 0) {
            if (err == EINTR) continue;
            tell_once(*s, err);
            if (done > 0 || disk_full(err)) break;
            return static_cast<int16_t>(-dos::dos_error_of(err));
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
        if (dos::test_used) dos::test_used(true, static_cast<std::size_t>(n));
    }
    return static_cast<int16_t>(done);
}

void close_all() {
    for (Slot& s : state().slots) {
        if (s.fd >= 0) close_quietly(s.fd);
        s = Slot{};
    }
}

}  // namespace

void dos_init(const Config&) { close_all(); }

void dos_shutdown() { close_all(); }

}  // namespace host

int16_t dos_open(const char* path, uint8_t mode) {
    int16_t r = host::do_open(path, mode);
    if (host::trace_on()) host::trace_text("dos_open", {mode, r}, path ? path : "");
    return r;
}

int16_t dos_create(const char* path, uint16_t attributes) {
    int16_t r = host::do_create(path, attributes);
    if (host::trace_on()) host::trace_text("dos_create", {attributes, r}, path ? path : "");
    return r;
}

int16_t dos_close(int16_t handle) {
    int16_t r = host::do_close(handle);
    if (host::trace_on()) host::trace_call("dos_close", {handle, r});
    return r;
}

int16_t dos_read(int16_t handle, void* buffer, uint16_t count) {
    int16_t r = host::do_read(handle, buffer, count);
    if (host::trace_on()) host::trace_call("dos_read", {handle, count, r});
    return r;
}

int16_t dos_write(int16_t handle, const void* buffer, uint16_t count) {
    int16_t r = host::do_write(handle, buffer, count);
    if (host::trace_on()) host::trace_call("dos_write", {handle, count, r});
    return r;
}

// Drive C: is the only drive there is.
uint8_t dos_current_drive() {
    if (host::trace_on()) host::trace_call("dos_current_drive", {2});
    return 2;
}
