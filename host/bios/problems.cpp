#include "host/bios/problems.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace host::bios {

namespace {

std::string reason_of(int err) {
    if (err == kNotATty) return "not a serial device";
    if (err == kBusy) return "in use by another program";
    if (err == 0) return "the device hung up";
    return std::strerror(err);
}

// The command name of a process, from /proc.
std::string command_of(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

bool all_digits(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

}  // namespace

std::string alert_line(const std::string& text, std::size_t width) {
    // Brackets and bars would end the alert's groups; the start of a long
    // path is the part least worth keeping.
    std::string s;
    for (char c : text) s += (c == '[' || c == ']' || c == '|') ? '?' : c;
    if (s.size() > width) s = "..." + s.substr(s.size() - (width - 3));
    return s;
}

std::string holder_of(const std::string& path) {
    struct stat device {};
    if (stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return {};
    DIR* proc = opendir("/proc");
    if (!proc) return {};
    std::string found;
    while (dirent* entry = readdir(proc)) {
        if (!all_digits(entry->d_name)) continue;
        const std::string pid = entry->d_name;
        const std::string fd_dir = "/proc/" + pid + "/fd";
        DIR* fds = opendir(fd_dir.c_str());
        if (!fds) continue;  // not ours to look at
        while (dirent* fd = readdir(fds)) {
            if (!all_digits(fd->d_name)) continue;
            struct stat target {};
            if (stat((fd_dir + "/" + fd->d_name).c_str(), &target) == 0 &&
                S_ISCHR(target.st_mode) && target.st_rdev == device.st_rdev) {
                found = "process " + pid + " (" + command_of(pid) + ")";
                if (pid == std::to_string(getpid())) found += ", this program";
                break;
            }
        }
        closedir(fds);
        if (!found.empty()) break;
    }
    closedir(proc);
    return found;
}

Problem open_problem(const std::string& port, const std::string& path, int err) {
    std::string advice;
    std::string alert_advice;
    if (err == EACCES || err == EPERM) {
        advice =
            "add your user to the dialout group (sudo usermod -aG dialout $USER) and log in "
            "again";
        alert_advice = "Add your user to the dialout|group and log in again.";
    } else if (err == kBusy || err == EBUSY) {
        const std::string holder = holder_of(path);
        if (holder.empty()) {
            advice = "close the program that uses it, or choose another port";
            alert_advice = "Close the program that uses it.";
        } else {
            advice = "it is held by " + holder + "; close that program, or choose another port";
            alert_advice = "Held by " + alert_line(holder, 30) + ".";
        }
        err = kBusy;
    } else if (err == ENOENT || err == ENODEV || err == ENXIO) {
        advice =
            "check the name and that the adapter is plugged in (ls /dev/ttyUSB* /dev/ttyACM* "
            "/dev/ttyS*); VEXA opens it when it appears";
        alert_advice = "Check the name and the cable;|it is opened when it appears.";
    } else if (err == kNotATty) {
        advice = "give a serial device such as /dev/ttyUSB0, or 'pty' or 'loopback'";
        alert_advice = "Give a serial device instead.";
    }
    Problem p;
    p.message = port + ": cannot open " + path + ": " + reason_of(err);
    if (!advice.empty()) p.message += "; " + advice;
    p.message += ". Until then " + port + " reports errors.";
    p.alert = "[3][" + alert_line(port + ": cannot open") + "|" + alert_line(path) + "|" +
              alert_line(reason_of(err) + ".");
    if (!alert_advice.empty()) p.alert += "|" + alert_advice;
    p.alert += "][ OK ]";
    return p;
}

Problem lost_problem(const std::string& port, const std::string& path, int err) {
    Problem p;
    p.message = port + ": " + path + " is gone (" + reason_of(err) +
                "); it is opened again when it comes back";
    p.alert = "[3][" + alert_line(port + ": the device is gone") + "|" + alert_line(path) + "|" +
              alert_line(reason_of(err) + ".") + "|It is opened again when|it comes back.][ OK ]";
    return p;
}

std::string stall_alert(const std::string& port) {
    return "[1][" + port + " is not taking data:|the other side does not read.|Bytes are not " +
           "sent until it|reads again.][ OK ]";
}

}  // namespace host::bios
