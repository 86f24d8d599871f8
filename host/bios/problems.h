// Why a serial device cannot be used, told so that the user can act on it.
//
//   Problem           one line for standard error (path, reason, what to do)
//                     and the same as a GEM alert string
//   open_problem      a failed open: errno, or kNotATty / kBusy
//   lost_problem      a device that went away while in use
//   stall_alert       the alert for a port that stopped taking data
//   rate_refusal      a rate the device did not take: asked and taken
//   holder_of         who holds a device: the holder of a lock on it (from
//                     /proc/locks), else a process that has it open;
//                     "process 42 (name)", or ""
//   lock_holder_of    the holder of a lock on path among the lines of a
//                     /proc/locks text, or ""
//   alert_line        a text made safe and short enough for one alert line
//   waiting_state     a device's state in one line while it cannot be used
//                     and is looked for again: lost, or why it did not open
#pragma once

#include <string>

namespace host::bios {

struct Problem {
    std::string message;  // for standard error, without the program name
    std::string alert;    // a complete form_alert string
};

constexpr int kNotATty = -1;  // opened, but not a terminal device
constexpr int kBusy = -2;     // another process holds the exclusive claim

Problem open_problem(const std::string& port, const std::string& path, int err);
Problem lost_problem(const std::string& port, const std::string& path, int err);
std::string stall_alert(const std::string& port);
std::string holder_of(const std::string& path);
std::string lock_holder_of(const std::string& path, const std::string& locks);

struct RateRefusal {
    std::string message;
    std::string alert;
};
RateRefusal rate_refusal(const std::string& port, const std::string& path, int asked, int taken);
std::string alert_line(const std::string& text, std::size_t width = 40);
std::string waiting_state(const std::string& port, const std::string& path, bool lost, int err);

}  // namespace host::bios
