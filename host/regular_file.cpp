#include "host/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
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

// The file a write at path really lands in: path itself, or the regular
// file its symbolic link leads to (so the link stays a link).
bool writable_target(const std::string& path, std::string& target, std::string& reason) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            target = path;
            return true;
        }
        reason = std::strerror(errno);
        return false;
    }
    if (S_ISREG(st.st_mode)) {
        target = path;
        return true;
    }
    if (!S_ISLNK(st.st_mode)) {
        reason = what_it_is(st.st_mode);
        return false;
    }
    if (::stat(path.c_str(), &st) != 0) {
        reason = errno == ENOENT ? "it is a symbolic link to nothing" : std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = "it is a symbolic link to something that is not a regular file";
        return false;
    }
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) {
        reason = std::strerror(errno);
        return false;
    }
    target = resolved;
    return true;
}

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
    const std::string stem =
        folder_of(target) + "/." + name_of(target) + "." + std::to_string(::getpid()) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = stem + std::to_string(attempt) + ".tmp";
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

std::string not_regular_reason(const std::string& path) {
    std::string target, reason;
    return writable_target(path, target, reason) ? std::string() : reason;
}

bool replace_regular(const std::string& path,
                     const std::function<bool(std::FILE*, std::string&)>& write,
                     std::string& reason) {
    std::string target;
    if (!writable_target(path, target, reason)) return false;
    std::string temp;
    int fd = make_temporary(target, temp);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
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
    // Checked again at the end: what is at the path may have changed meanwhile.
    std::string again;
    if (!writable_target(path, again, reason) || again != target) {
        if (reason.empty()) reason = "the path changed while the file was written";
        return fail(reason);
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) return fail(std::strerror(errno));
    return true;
}

int open_regular_append(const std::string& path, std::string& reason, Links links) {
    std::string target = path;
    if (links == Links::Follow && !writable_target(path, target, reason)) return -1;
    struct stat seen {};
    if (links == Links::Refuse && ::lstat(path.c_str(), &seen) == 0 && !S_ISREG(seen.st_mode)) {
        reason = S_ISLNK(seen.st_mode) ? "it is a symbolic link" : what_it_is(seen.st_mode);
        return -1;
    }
    const int nofollow = links == Links::Refuse ? O_NOFOLLOW : 0;
    int fd;
    do {
        fd = ::open(target.c_str(),
                    O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | nofollow,
                    0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        reason = errno == ELOOP && nofollow ? "it is a symbolic link" : std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        reason = what_it_is(st.st_mode);
        ::close(fd);
        return -1;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace host
