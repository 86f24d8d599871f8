// A pseudo-terminal for a benchmark's feed: the master stays with the
// benchmark, the slave is set raw and closed again, for the terminal under
// test to open by its name.
#pragma once

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace bench {

// False when no pseudo-terminal could be had.
inline bool open_raw_pty(int& master, std::string& slave_name) {
    int slave;
    char name[256];
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
    termios t;
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    ::close(slave);
    slave_name = name;
    return true;
}

}  // namespace bench
