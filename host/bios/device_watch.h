// Waiting, without polling, for a device path to come back.
//
// While a device is away its path is watched with inotify: its folder (or
// the nearest folder above it that exists, when the folder went too, as
// /dev/serial/by-id does with its last adapter) and, for a symbolic link,
// the folder its target lies in. Any change there is worth an attempt to
// open the device; nothing else is.
//
//   start    watch for path (false: inotify is not available)
//   stop     close the watch
//   fd       the descriptor that turns readable on a change, -1 when off
//   changed  take the changes waiting (the watches follow new folders and
//            links); true when there were any
//
// A symbolic link left behind by a device that went away without removing
// it names a device number that the system gives to the next device of its
// kind, someone else's: link_mark tells one link from its replacement, so
// that a device is opened through a link again only once the link is new.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <optional>
#include <string>
#include <vector>

namespace host::bios {

struct LinkMark {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec changed{};
    std::string target;
    bool operator==(const LinkMark& o) const {
        return dev == o.dev && ino == o.ino && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec && target == o.target;
    }
};

// The link at path as it is now; nothing when path is not a symbolic link.
std::optional<LinkMark> link_mark(const std::string& path);

class DeviceWatch {
public:
    DeviceWatch() = default;
    ~DeviceWatch() { stop(); }
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    bool start(const std::string& path);
    void stop();
    int fd() const { return fd_; }
    bool changed();

private:
    void arm();
    void watch_folder_of(const std::string& path);

    int fd_ = -1;
    std::string path_;
    std::vector<int> watches_;
};

}  // namespace host::bios
