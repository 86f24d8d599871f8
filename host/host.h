// The host: a small GEM, BIOS and DOS on Linux, for one desk accessory.
//
// host_init brings the platform up in order (screen and VDI, display
// backend, serial ports, files, AES) from one Config that main() fills from
// the command line and tests fill by hand. Each subsystem's *_init is
// defined in its folder and called only from host_init.
//
//   host_init        start every subsystem from a Config
//   host_shutdown    release devices and the display (idempotent)
//   QuitRequested    thrown by the AES at an event wait once the accessory's
//                    app_shutdown has run; main() turns it into exit status 0
#pragma once

#include <poll.h>

#include <string>

namespace host {

// What a serial port is connected to.
struct PortSpec {
    enum class Kind { Pty, Loopback, Device, None };
    Kind kind = Kind::None;
    std::string device;  // path, for Kind::Device
};

struct Config {
    // Screen
    int width = 640;
    int height = 480;
    // Display
    bool headless = false;
    int scale = 2;       // SDL window: integer zoom
    std::string script;  // headless input script; empty: none
    // Serial ports COM1 and COM2
    PortSpec com[2] = {{PortSpec::Kind::Pty, {}}, {PortSpec::Kind::Loopback, {}}};
    // AES
    bool open_accessory = false;  // send AC_OPEN once the accessory registered
    std::string resource_dir;     // where rsrc_load looks; empty: beside the executable
    // Call recording
    bool trace = false;      // record served calls in memory
    std::string trace_file;  // and append them to this file
};

// The quit path: the AES throws this after app_shutdown has run.
struct QuitRequested {
    int status = 0;
};

void host_init(const Config& config);
void host_shutdown();

// Per-subsystem start-up, in host_init's order.
void vdi_init(const Config& config);
void display_init(const Config& config);
void bios_init(const Config& config);
void dos_init(const Config& config);
void aes_init(const Config& config);

void display_shutdown();
void bios_shutdown();
void dos_shutdown();
void aes_shutdown();

// The AES calls this at every event wait: the serial ports may then serve
// another bounded drain of received bytes.
void bios_new_drain();

// A display_wait that also watches descriptors (the serial ports the
// accessory polls, for its timed event wait): true as soon as one of them
// is readable. Otherwise false, as display_wait ends; quiet then tells
// whether they were polled and showed neither input nor a hang-up.
bool display_wait_fds(int timeout_ms, pollfd* fds, int count, bool& quiet);

// Directory of the running executable (for VEXA.RSC beside it).
std::string executable_dir();

}  // namespace host
