// Built into the tests' hook library only, never into the vexa binary.
#include "host/display/display_test_hooks.h"

#include "host/display/display_state.h"
#include "host/display/window.h"

namespace host::display_test {

using namespace display_state;

// Puts the state held in display(), the waiting pasted keys and the quit request back to their
// start values. The window closes first, while the state it shares is still as the last test left
// it.
void reset() {
    window_close();
    Display& d = display();
    d.queue.clear();
    d.verbs.clear();
    paste_forget();
    d.script = script::Script();
    d.script_path.clear();
    d.headless = true;
    d.quit_queued = false;
    d.paste_first = false;
    d.modal_waits = false;
    quit_flag.store(false);
    quit_code.store(-1);
    // A wake byte left from an earlier quit request would otherwise end the next test's first
    // sleep early.
    drain_wake_pipe();
}

int script_ms_until_next() { return display().script.ms_until_next(display_now_ms()); }

bool window_pixels(std::vector<uint32_t>& argb, int& width, int& height) {
    return window_read_pixels(argb, width, height);
}

}  // namespace host::display_test
