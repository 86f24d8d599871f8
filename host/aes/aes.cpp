// The AES's start and end, application registration, and what the modal on
// top offers to the input script.
#include <cstdio>

#include "host/aes/manager.h"
#include "host/aes/resource.h"
#include "host/host.h"
#include "host/trace.h"

namespace host::aes {
namespace {

struct AesState {
    Settings settings;
    std::vector<ScriptTarget> targets;
};

AesState& state() {
    static AesState s;
    return s;
}

}  // namespace

const Settings& settings() { return state().settings; }

void set_script_targets(std::vector<ScriptTarget> targets) { state().targets = std::move(targets); }

const std::vector<ScriptTarget>& script_targets() { return state().targets; }

}  // namespace host::aes

namespace host {

void aes_init(const Config& config) {
    using namespace host::aes;
    state().settings.headless = config.headless;
    state().settings.open_accessory = config.open_accessory;
    state().targets.clear();
    screen_reset();   // the AES's workstation, screen size and system font cell
    events_reset();   // message queue, kept keys, pointer state
    pointer_reset();  // arrow, shown
    windows_reset();  // no windows
    menus_reset();    // the desk menu bar of the host
    resource_init(config);
    register_menu_verbs();       // "menu TITLE ITEM" and "button TEXT"
    redraw_area(screen_rect());  // desktop and menu bar
}

void aes_shutdown() {
    using namespace host::aes;
    resource_shutdown();
    windows_reset();
    menus_reset();
    events_reset();
    state().targets.clear();
}

}  // namespace host

// The accessory is the one application: id 0.
int16_t appl_init() {
    if (host::trace_on()) host::trace_call("appl_init");
    return 0;
}

int16_t appl_exit() {
    if (host::trace_on()) host::trace_call("appl_exit");
    return 1;
}
