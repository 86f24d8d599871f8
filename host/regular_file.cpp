#include "host/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {
namespace {

std::string what_it_is(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
    if (S_ISFIFO(mode)) return "it is a FIFO";
    if (S_ISSOCK(mode)) return "it is a socket";
    return "it is not a regular file";
}

// A file nobody may write, or one this process may not: it is not replaced
// even where the folder would let a rename do it.
bool read_only(const std::string& path, const struct stat& st) {
    return (st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

// Whether a write may create or replace what is at path: nothing, or a
// regular file that may be written. A symbolic link is refused, whatever
// it leads to: the bytes would land where the link says, not at the path.
// exists and mode tell what is there.
bool writable_path(const std::string& path, bool& exists, mode_t& mode, std::string& reason) {
    struct stat st;
    exists = false;
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        reason = std::strerror(errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        reason = "it is a symbolic link";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = what_it_is(st.st_mode);
        return false;
    }
    if (read_only(path, st)) {
        reason = "it is read-only";
        return false;
    }
    exists = true;
    mode = st.st_mode & 07777;
    return true;
}

// "a.txt" gives ".", "/a.txt" gives "/", and "out/a.txt" gives "out".
std::string folder_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new file of our own beside target; O_EXCL, so nothing there is reused.
int make_temporary(const std::string& target, std::string& temp) {
    // The same folder keeps the final rename within one file system, which rename requires. Target
    // "out/a.txt" in process 42 first tries "out/.a.txt.42.0.tmp".
    const std::string stem =
        folder_of(target) + "/." + name_of(target) + "." + std::to_string(::getpid()) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = stem + std::to_string(attempt) + ".tmp";
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        // Only a name already taken leads to the next number; another error would repeat, so it
        // goes back at once with errno set for the caller.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

std::string not_regular_reason(const std::string& path) {
    bool exists;
    mode_t mode;
    std::string reason;
    return writable_path(path, exists, mode, reason) ? std::string() : reason;
}

bool replace_regular(const std::string& path,
                     const std::function<bool(std::FILE*, std::string&)>& write,
                     std::string& reason) {
    bool exists;
    mode_t mode = 0;
    if (!writable_path(path, exists, mode, reason)) return false;
    std::string temp;
    int fd = make_temporary(path, temp);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    if (exists) ::fchmod(fd, mode);  // the replaced file's permissions stay
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        reason = std::strerror(errno);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    auto fail = [&](std::string why) {
        reason = std::move(why);
        ::unlink(temp.c_str());
        return false;
    };
    if (!write(f, reason)) {
        std::fclose(f);
        return fail(reason.empty() ? "the data could not be written" : reason);
    }
    if (std::fflush(f) != 0 || std::ferror(f)) {
        int e = errno;
        std::fclose(f);
        return fail(std::strerror(e));
    }
    if (std::fclose(f) != 0) return fail(std::strerror(errno));
    // Checked again at the end: what is at the path may have changed
    // meanwhile. The rename replaces the name itself, never a file a link
    // swapped in after this leads to.
    bool again;
    if (!writable_path(path, again, mode, reason)) return fail(reason);
    if (std::rename(temp.c_str(), path.c_str()) != 0) return fail(std::strerror(errno));
    return true;
}

int open_regular_append(const std::string& path, std::string& reason) {
    bool exists;
    mode_t mode;
    if (!writable_path(path, exists, mode, reason)) return -1;
    int fd;
    do {
        fd = ::open(path.c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW,
                    0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        reason = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = what_it_is(st.st_mode);
        ::close(fd);
        return -1;
    }
    if ((st.st_mode & 0222) == 0) {  // made read-only since the check
        reason = "it is read-only";
        ::close(fd);
        return -1;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace host
