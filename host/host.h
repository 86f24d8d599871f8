// The host: a small GEM, BIOS and DOS on Linux, for one desk accessory.
//
// host_init brings the platform up in order (screen and VDI, display
// backend, serial ports, files, AES) from one Config that main() fills from
// the command line and tests fill by hand. Each subsystem's *_init is
// defined in its folder and called only from host_init.
//
// This header, host/wait.h (the one wait, for every descriptor and
// deadline), host/trace.h (call recording) and host/quote.h (user text in
// messages) are the host's base: the BIOS
// and DOS use nothing else of the host, and the AES only the display's
// input queue and the VDI beneath it. host_init alone picks the backend.
//
//   host_init        start every subsystem from a Config
//   host_shutdown    release devices and the display (idempotent)
//   report_failed_start  why the accessory gave up at its start, on stderr
//   QuitRequested    thrown by host_init when start-up cannot go on (a
//                    trace or line log that cannot be written, a bad input
//                    script)
//   quit_process     the way out after a quit: host_shutdown, then the
//                    process ends with the status
#pragma once

#include <string>

namespace host {

// Flow control on a serial line.
enum class Flow { None, RtsCts, XonXoff };

// What a serial port is connected to, and what the command line fixes for it.
struct PortSpec {
    // Auto: the one USB serial adapter plugged in, once there is exactly one.
    enum class Kind { Pty, Loopback, Device, Auto, None };
    Kind kind = Kind::None;
    std::string device;  // path, for Kind::Device
    int rate = 0;        // bits per second whatever the program asks; 0: the program's
    Flow flow = Flow::None;
    // The modem lines put on the device at every open: 1 up, 0 down, -1 as
    // the driver leaves them (host/bios/line_control.h).
    int dtr = -1;
    int rts = -1;
};

// The line log (host/bios/line_log.h): every byte both ways, with its time.
enum class LogTime { Wall, Mono, Delta };
enum class LogFormat { Text, Hex };
struct LineLogSetup {
    std::string file[2];  // COM1's and COM2's log (may be the same file); empty: none
    LogTime time = LogTime::Wall;
    LogFormat format = LogFormat::Text;
};

// The smallest screen --size accepts: room for the accessory's widest and
// tallest dialogs (432 and 352 pixels, with their outlines), in whole
// character cells. A test measures it from the resource file.
constexpr int kMinScreenWidth = 440;
constexpr int kMinScreenHeight = 368;
// The largest: what the VDI's framebuffer holds.
constexpr int kMaxScreenWidth = 4096;
constexpr int kMaxScreenHeight = 4096;

struct Config {
    // Screen
    int width = 640;
    int height = 480;
    // Display
    bool headless = false;
    int scale = 0;            // SDL window: integer zoom; 0: the largest that fits the desktop
    bool fullscreen = false;  // SDL window: start full-screen (desktop mode)
    std::string script;       // headless input script; empty: none
    const unsigned char* icon_rgba = nullptr;  // SDL window's icon, icon_size squared RGBA
    int icon_size = 0;                         // pixels; none when 0
    std::string title;  // SDL window's title, before the lines' state; empty: the program's name
    // Serial ports COM1 and COM2
    PortSpec com[2] = {{PortSpec::Kind::Pty, {}}, {PortSpec::Kind::Loopback, {}}};
    // AES
    bool open_accessory = false;  // send AC_OPEN once the accessory registered
    std::string
        resource_dir;  // where rsrc_load looks; empty: beside the executable, then ../share/vexa
    // The line log
    LineLogSetup log;
    // Call recording
    bool trace = false;      // record served calls in memory
    std::string trace_file;  // and append them to this file
};

// Start-up that cannot go on: main() turns it into the exit status.
struct QuitRequested {
    int status = 0;
};

void host_init(const Config& config);
void host_shutdown();
[[noreturn]] void quit_process(int status);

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

// Tells on standard error that the accessory returned from app_main, with
// the alert it last showed, which says why (a resource file missing or not
// its own): headless, nobody saw that alert.
void report_failed_start();

// Directory of the running executable (for VEXA.RSC beside it).
std::string executable_dir();

}  // namespace host
