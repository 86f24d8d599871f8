#include "host/host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "host/bios/line_control.h"
#include "host/bios/line_log.h"
#include "host/bios/ports.h"
#include "host/display/display.h"
#include "host/line_verbs.h"
#include "host/quote.h"
#include "host/trace.h"
#include "host/wait.h"

namespace host {
namespace {

// `await FILE`: the script holds until FILE exists (at most a minute) while
// the program runs on, so a test or a demo can let another program act
// first, such as the peer on a serial line.
void register_await_verb() {
    ScriptVerb verb;
    verb.min_args = 1;
    verb.max_args = 1;
    verb.ready = [](const std::vector<std::string>& args) {
        struct stat st;
        return ::stat(args[0].c_str(), &st) == 0;
    };
    verb.ready_limit_ms = 60000;
    // What it waits for comes from outside at its own pace: looking ten
    // times a second keeps the wait from costing the run a wake-up every
    // few milliseconds.
    verb.ready_poll_ms = 100;
    verb.run = [](const std::vector<std::string>& args, std::string& error) {
        struct stat st;
        if (::stat(args[0].c_str(), &st) == 0) return true;
        error = "await: " + shown_path(args[0]) + " did not appear within a minute";
        return false;
    };
    register_script_verb("await", std::move(verb));
}

// The window's title says what the lines are and how they stand, and
// follows each change.
void show_lines() { display_set_title(bios_port_state(0) + ", " + bios_port_state(1)); }

}  // namespace

void host_init(const Config& config) {
    if ((config.trace || !config.trace_file.empty()) &&
        !trace_start(config.trace_file, config.trace)) {
        std::fprintf(stderr, "vexa: cannot record the trace in %s: %s\n",
                     shown_path(config.trace_file).c_str(), trace_error().c_str());
        trace_stop();
        throw QuitRequested{2};
    }
    std::string why;
    if (!bios::line_log_start(config.log, why)) {
        std::fprintf(stderr, "vexa: cannot write the line log %s\n", why.c_str());
        throw QuitRequested{2};
    }
    // What arrives is kept only once a script's expect is checked.
    bios_watch_received(false);
    vdi_init(config);              // the screen and the system font
    display_init(config);          // window or headless, input queue, script
    bios_init(config);             // COM1 and COM2
    bios_watch_lines(show_lines);  // their state in the window's title
    show_lines();
    dos_init(config);  // drive C: and file handles
    aes_init(config);  // windows, menus, forms, resources
    register_await_verb();
    register_line_verbs();
    display_start_script();  // every script verb is registered by now
}

void host_shutdown() {
    aes_shutdown();
    dos_shutdown();
    finish_line_verbs();
    bios_watch_lines(nullptr);
    bios_shutdown();
    bios::line_log_stop();
    bios_watch_received(false);
    display_shutdown();
    trace_stop();
}

void quit_process(int status) {
    host_shutdown();
    std::fflush(nullptr);
    std::exit(status);
}

std::string executable_dir() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = '\0';
    std::string s(path);
    std::size_t slash = s.rfind('/');
    return slash == std::string::npos ? std::string(".") : s.substr(0, slash);
}

}  // namespace host
