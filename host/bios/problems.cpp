/*
 * Turns the errno of a failed or lost serial device into words: a full message for standard error,
 * a short alert in the bracketed form the AES shows, and a one-line state. The error is first put
 * into a phrase, then matched to advice that depends on what the file system says now about the
 * path, such as its mode, its owner and the kind of file. For a busy device, the process that
 * holds it is looked up in /proc. Nothing is kept between calls, so each answer describes the
 * moment of the call, which may be later than the failure itself.
 */
#include "host/bios/problems.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/quote.h"

namespace host::bios {

namespace {

// The two private codes and 0 are caught first, since strerror has no fitting text for them; 0
// stands for a hang-up, where a read ended without an errno.
std::string reason_of(int err) {
    if (err == kNotATty) return "not a serial device";
    if (err == kBusy) return "in use by another program";
    if (err == 0) return "the device hung up";
    return std::strerror(err);
}

// The command name of a process, from /proc.
std::string command_of(const std::string& pid) {
    // If the process has already ended, the open fails and the name stays empty, so the caller
    // still gets a usable "process 4242 ()".
    std::ifstream in("/proc/" + pid + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

bool all_digits(const char* s) {
    // An empty string would pass the loop untouched, so it is refused here.
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

std::string process_name(const std::string& pid) {
    std::string found = "process " + pid + " (" + command_of(pid) + ")";
    // The host may itself hold the device, for instance when both ports name the same path; saying
    // so saves the user a search for another program.
    if (pid == std::to_string(getpid())) found += ", this program";
    return found;
}

// The group that may open a device: its owner group when the group may
// read and write it, "" when only its owner may. Serial devices usually
// belong to dialout, so that is the guess for a device that cannot be seen.
std::string group_of(const std::string& path) {
    struct stat device {};
    if (stat(path.c_str(), &device) != 0) return "dialout";
    // Both bits must be set. Mode 0660 passes and names the group; 0620, where the group may only
    // write, gives "", and the caller turns to the owner.
    if ((device.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) return {};
    const group* g = getgrgid(device.st_gid);
    if (g && g->gr_name && *g->gr_name) return g->gr_name;
    // A group id without an entry in the group database is shown as its number.
    return std::to_string(device.st_gid);
}

// Who may open a device that neither its group nor everyone may: "user
// NAME" when that is someone else, "" when it is us.
std::string other_owner_of(const std::string& path) {
    struct stat device {};
    if (stat(path.c_str(), &device) != 0 || device.st_uid == geteuid()) return {};
    const passwd* pw = getpwuid(device.st_uid);
    if (pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
    return std::to_string(device.st_uid);
}

bool is_pseudo_terminal(const std::string& path) {
    struct stat device {};
    // Unix 98 pseudo-terminal slaves have majors 136 to 143.
    return stat(path.c_str(), &device) == 0 && S_ISCHR(device.st_mode) &&
           major(device.st_rdev) >= 136 && major(device.st_rdev) <= 143;
}

bool is_regular(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Text from outside goes through here before it enters an alert. With width 20, a text of 25
// characters becomes "..." and its last 17. The width must be at least 3, because width - 3 is
// unsigned and would wrap.
std::string alert_line(const std::string& text, std::size_t width) {
    // Brackets and bars would end the alert's groups; the start of a long
    // path is the part least worth keeping.
    std::string s;
    for (char c : text) s += (c == '[' || c == ']' || c == '|') ? '?' : c;
    if (s.size() > width) s = "..." + s.substr(s.size() - (width - 3));
    return s;
}

// Takes the lock table as text, so it can be run on any table. The first lock that matches the
// path's inode decides the answer; "" means none matched.
std::string lock_holder_of(const std::string& path, const std::string& locks) {
    struct stat device {};
    if (stat(path.c_str(), &device) != 0) return {};
    // "1: FLOCK  ADVISORY  WRITE 4242 00:05:91 0 EOF": the lock's kind, its
    // holder and the file system's device (hex) and inode of the file.
    std::istringstream in(locks);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string number, kind, mode, access, pid, where;
        if (!(words >> number >> kind)) continue;
        if (kind == "->") continue;  // waits for the lock above, does not hold it
        if (!(words >> mode >> access >> pid >> where)) continue;
        unsigned major_no = 0, minor_no = 0;
        unsigned long inode = 0;
        // The device numbers are hexadecimal but the inode is decimal: 00:05:91 is major 0, minor
        // 5, inode 91.
        if (std::sscanf(where.c_str(), "%x:%x:%lu", &major_no, &minor_no, &inode) != 3) continue;
        // A lock belongs to the device node as a file, so st_dev and st_ino are compared, not
        // st_rdev. A lock without an owning process shows -1 as its pid, which all_digits turns
        // away.
        if (major_no != major(device.st_dev) || minor_no != minor(device.st_dev) ||
            inode != device.st_ino || !all_digits(pid.c_str()))
            continue;
        return process_name(pid);
    }
    return {};
}

// A lock names its holder directly, so the table is tried first. Failing that, every process's
// open descriptors are searched, which also finds a program that opened the device without locking
// it. Only processes whose fd directory may be read are seen, so "" means unknown, not free.
std::string holder_of(const std::string& path) {
    std::ifstream locks("/proc/locks");
    std::stringstream text;
    text << locks.rdbuf();
    std::string locker = lock_holder_of(path, text.str());
    if (!locker.empty()) return locker;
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
            // stat follows the descriptor's link to the open file. Comparing st_rdev matches the
            // same device even when it was opened through another node or name.
            if (stat((fd_dir + "/" + fd->d_name).c_str(), &target) == 0 &&
                S_ISCHR(target.st_mode) && target.st_rdev == device.st_rdev) {
                found = process_name(pid);
                break;
            }
        }
        closedir(fds);
        // The inner break leaves only the descriptor loop; this one ends the search, after fds is
        // closed and with proc still to be closed below.
        if (!found.empty()) break;
    }
    closedir(proc);
    return found;
}

// Picks the advice by error, then builds both texts from the same reason. The advice for the
// message may be long, while alert_advice must fit the alert and may hold one bar to make two
// lines. An error with no branch here gets its reason alone.
Problem open_problem(const std::string& port, const std::string& path, int err) {
    std::string advice;
    std::string alert_advice;
    if (err == EACCES || err == EPERM) {
        const std::string group = group_of(path);
        // The owner is asked for only when the group cannot help, so a filled owner below implies
        // an empty group.
        const std::string owner = group.empty() ? other_owner_of(path) : std::string();
        const std::string who = owner == "root" ? owner : owner + " (or root)";
        if (!owner.empty() && is_pseudo_terminal(path)) {
            advice = "it is a pseudo-terminal of user " + owner + ", and only " + who +
                     " may open it; give one of your own, or 'pty' for a new one";
            alert_advice = "It is " + alert_line(owner, 20) + "'s pseudo-terminal.";
        } else if (!owner.empty()) {
            advice = "it belongs to user " + owner + ", and only " + who + " may open it";
            alert_advice = "Only " + alert_line(owner, 20) + " may open it.";
        } else if (group.empty()) {
            advice = "only root may open it";
            alert_advice = "Only root may open it.";
        } else {
            advice = "add your user to the " + group + " group (sudo usermod -aG " + group +
                     " $USER) and log in again";
            alert_advice =
                "Add your user to the " + alert_line(group, 16) + "|group and log in again.";
        }
    } else if (err == kBusy || err == EBUSY) {
        const std::string holder = holder_of(path);
        if (holder.empty()) {
            advice = "close the program that uses it, or choose another port";
            alert_advice = "Close the program that uses it.";
        } else {
            advice = "it is held by " + holder + "; close that program, or choose another port";
            alert_advice = "Held by " + alert_line(holder, 30) + ".";
        }
        // EBUSY is folded into the private code so that reason_of says "in use by another program"
        // instead of the system's text.
        err = kBusy;
    } else if (err == ENOENT || err == ENODEV || err == ENXIO) {
        advice =
            "check the name and that the adapter is plugged in (ls /dev/ttyUSB* /dev/ttyACM* "
            "/dev/ttyS*); VEXA opens it when it appears";
        alert_advice = "Check the name and the cable;|it is opened when it appears.";
    } else if (err == EISDIR) {
        advice = "it is a folder; give a serial device in it, such as /dev/ttyUSB0, or 'auto'";
        alert_advice = "It is a folder.";
    } else if (err == kNotATty && is_regular(path)) {
        // Tested before the general kNotATty case, which would otherwise take regular files too.
        advice =
            "it is a regular file, not a device; give a serial device such as "
            "/dev/ttyUSB0, 'auto', or 'pty' for a new pseudo-terminal";
        alert_advice = "It is a file, not a device.";
    } else if (err == kNotATty) {
        advice = "give a serial device such as /dev/ttyUSB0, or 'pty' or 'loopback'";
        alert_advice = "Give a serial device instead.";
    }
    Problem p;
    p.message = port + ": cannot open " + shown_path(path) + ": " + reason_of(err);
    if (!advice.empty()) p.message += "; " + advice;
    p.message += ". Until then " + port + " reports errors.";
    // The first three lines are cleaned and cut one by one, because the bars between them must
    // survive.
    p.alert = "[3][" + alert_line(port + ": cannot open") + "|" + alert_line(path) + "|" +
              alert_line(reason_of(err) + ".");
    // Added without alert_line, which would turn its own bar into "?"; the names inside it were
    // cleaned when it was built.
    if (!alert_advice.empty()) p.alert += "|" + alert_advice;
    p.alert += "][ OK ]";
    return p;
}

Problem lost_problem(const std::string& port, const std::string& path, int err) {
    Problem p;
    p.message = port + ": " + shown_path(path) + " is gone (" + reason_of(err) +
                "); it is opened again when it comes back";
    p.alert = "[3][" + alert_line(port + ": the device is gone") + "|" + alert_line(path) + "|" +
              alert_line(reason_of(err) + ".") + "|It is opened again when|it comes back.][ OK ]";
    return p;
}

// The state shown while a port has no device. A device that was there and went is told apart from
// one not yet seen; other errors give their reason, as in "COM1 /dev/ttyUSB0 permission denied —
// waiting".
std::string waiting_state(const std::string& port, const std::string& path, bool lost, int err) {
    if (path.empty()) return port + " waiting for a USB serial adapter";  // "auto"
    if (lost) return port + " " + path + " lost \u2014 waiting";
    if (err == ENOENT || err == ENODEV || err == ENXIO) return port + " waiting for " + path;
    std::string why = reason_of(err);
    // The system's texts begin with a capital, which would look wrong in mid-line. The cast to
    // unsigned char is needed because tolower is undefined for negative values.
    if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    return port + " " + path + " " + why + " \u2014 waiting";
}

// The port name goes in as it stands, so it must hold no bracket or bar.
std::string stall_alert(const std::string& port) {
    return "[1][" + port + " stopped taking data:|the other side does not read.|What it did " +
           "not take is not|sent; sending fails until|it reads again.][ OK ]";
}

RateRefusal rate_refusal(const std::string& port, const std::string& path, int asked, int taken) {
    // A rate of 0 or less, such as the -1 of rate_of, means the real rate could not be read.
    const std::string took = taken > 0 ? std::to_string(taken) : std::string("an unknown rate");
    RateRefusal r;
    r.message = port + ": " + shown_path(path) + " does not take " + std::to_string(asked) +
                " baud; it runs at " + took;
    r.alert = "[1][" + alert_line(port + ": " + path) + "|does not take " + std::to_string(asked) +
              " baud;|it runs at " + took + ".][ OK ]";
    return r;
}

}  // namespace host::bios
