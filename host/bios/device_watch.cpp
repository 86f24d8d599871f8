#include "host/bios/device_watch.h"

#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace host::bios {

namespace {

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// What appears, is renamed into place or changes owner or mode (a device
// node gets its group from udev a moment after it appears) in a folder,
// what leaves it (one adapter of two unplugged leaves one to take), and the
// folder itself going away.
constexpr uint32_t kFolderEvents = IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

std::optional<LinkMark> link_mark(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
    char target[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    LinkMark m;
    m.dev = st.st_dev;
    m.ino = st.st_ino;
    m.changed = st.st_ctim;
    if (n > 0) m.target.assign(target, static_cast<std::size_t>(n));
    return m;
}

bool DeviceWatch::start(const std::string& path) {
    if (fd_ < 0) fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return false;
    path_ = path;
    arm();
    return true;
}

void DeviceWatch::stop() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    watches_.clear();
}

void DeviceWatch::watch_folder_of(const std::string& path) {
    std::string folder = folder_of(path);
    for (;;) {
        const int w = inotify_add_watch(fd_, folder.c_str(), kFolderEvents);
        if (w >= 0) {
            watches_.push_back(w);
            return;
        }
        if (folder == "/" || folder == "." || (errno != ENOENT && errno != ENOTDIR)) return;
        folder = folder_of(folder);
    }
}

void DeviceWatch::arm() {
    // Adding a folder watched already gives its old watch back; only the
    // watches no longer wanted are removed (their removal is told as
    // IN_IGNORED, which is no change).
    std::vector<int> old;
    old.swap(watches_);
    watch_folder_of(path_);
    // A link whose target is not there yet: the target's folder decides.
    struct stat link {};
    if (lstat(path_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char target[PATH_MAX];
        const ssize_t n = readlink(path_.c_str(), target, sizeof target - 1);
        if (n > 0) {
            std::string to(target, static_cast<std::size_t>(n));
            if (to[0] != '/') to = folder_of(path_) + "/" + to;
            watch_folder_of(to);
        }
    }
    for (int w : old)
        if (std::find(watches_.begin(), watches_.end(), w) == watches_.end())
            inotify_rm_watch(fd_, w);
}

bool DeviceWatch::changed() {
    if (fd_ < 0) return true;
    alignas(inotify_event) char buffer[4096];
    bool any = false;
    for (;;) {
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            if (!(e->mask & IN_IGNORED)) any = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    // A new folder or link on the way to the device is watched from now on.
    if (any) arm();
    return any;
}

}  // namespace host::bios
