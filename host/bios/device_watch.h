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
#pragma once

#include <string>
#include <vector>

namespace host::bios {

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
