// Capture ("Echo to file") and transmit ("Transmit mode").
#include "files/modes.h"

#include "common/globals.h"
#include "common/objects.h"
#include "common/rsc_ids.h"
#include "common/settings.h"
#include "files/paths.h"
#include "files/transfer.h"
#include "gem/aes.h"
#include "view/draw.h"
#include "view/ring.h"
#include "view/view.h"

int16_t transmit_active;
int16_t capture_active;

const char info_talk[] = "Talk mode";
const char info_capture[] = "Echo to file";
const char info_transmit[] = "Transmit mode";

namespace {

void show_alert(int16_t number) { form_alert(1, alert_text(number)); }

// Steps shared by both starts: the drive letter, the selector, the path.
// 1 when the user chose a file; `fits` tells whether its path fitted.
int16_t choose_file(int16_t& fits) {
    // The drive letter, and only a drive letter: "*.*" must not become "C.*".
    if (selector_dir[0] != 0 && selector_dir[1] == ':')
        selector_dir[0] = static_cast<char>('A' + current_drive());
    int16_t button = 0;
    wind_update(BEG_UPDATE);
    int16_t ok = fsel_input(selector_dir, selector_name, &button);
    wind_update(END_UPDATE);
    fits = build_full_path(full_path);
    return ok != 0 && button != 0;
}

// A mode shows the text from its first column. Rows already on screen are
// drawn again from there, and the slider follows, or they would keep
// showing the columns scrolled to.
void show_from_column_zero() {
    if (view_state.first_col == 0) return;
    view_state.first_col = 0;
    if (window_handle == 0) return;
    redraw_window(window_handle, view_state.work);
    view_resync();
}

// Writes out what waits in the buffer and closes the capture file; 0 when
// a byte could not be written.
int16_t end_capture_file() {
    int16_t flushed = tf_flush(transfer_file.handle);
    tf_close(transfer_file.handle);
    capture_active = 0;
    enable_menu_item(MENU_CAPTURE_START);
    enable_menu_item(MENU_TRANSMIT_START);
    disable_menu_item(MENU_CAPTURE_STOP);
    wind_set(window_handle, WF_INFO, info_talk);
    return flushed == 0;
}

}  // namespace

void start_capture() {
    if (transmit_active || capture_active) return;
    int16_t fits = 0;
    if (!choose_file(fits)) return;
    if (!fits) {
        show_alert(ALERT_CANNOT_CREATE);  // a shortened path would name another file
        return;
    }
    if (tf_open_read(full_path, 0) > 0) {
        tf_close(transfer_file.handle);
        if (form_alert(1, alert_text(ALERT_FILE_EXISTS)) == 1) return;
    }
    if (tf_create(full_path, 0) < 0) {
        show_alert(ALERT_CANNOT_CREATE);
        return;
    }
    wind_set(window_handle, WF_INFO, info_capture);
    show_from_column_zero();
    capture_active = 1;
    disable_menu_item(MENU_CAPTURE_START);
    disable_menu_item(MENU_TRANSMIT_START);
    disable_menu_item(MENU_TRANSMIT_STOP);
    enable_menu_item(MENU_CAPTURE_STOP);
}

void stop_capture() {
    if (!capture_active) return;  // the open file, if any, belongs to a transmission
    if (!end_capture_file()) show_alert(ALERT_WRITE_FAILED);
}

namespace {

// The disk refused a block: keep what it still takes, end the capture and
// say so, once (the capture is over, so no further byte comes here).
[[gnu::noinline]] void capture_failed() {
    end_capture_file();
    show_alert(ALERT_WRITE_FAILED);
}

}  // namespace

void capture_byte(unsigned char b) {
    if (!capture_active) return;
    if (tf_write(transfer_file.handle, &b, 1) != 1) capture_failed();
}

void start_transmit() {
    if (transmit_active || capture_active) return;
    int16_t fits = 0;
    if (!choose_file(fits)) return;
    if (!fits || tf_open_read(full_path, 0) < 0) {
        show_alert(ALERT_CANNOT_OPEN);
        return;
    }
    wind_set(window_handle, WF_INFO, info_transmit);
    show_from_column_zero();
    transmit_active = 1;
    disable_menu_item(MENU_CAPTURE_START);
    disable_menu_item(MENU_TRANSMIT_START);
    disable_menu_item(MENU_CAPTURE_STOP);
    enable_menu_item(MENU_TRANSMIT_STOP);
}

void stop_transmit() {
    if (!transmit_active) return;  // the open file, if any, is being captured into
    ring_put_char(link_options.newline_char);
    transmit_active = 0;
    int16_t read_failed = transfer_file.read_error;
    transfer_file.read_error = 0;
    tf_close(transfer_file.handle);
    wind_set(window_handle, WF_INFO, info_talk);
    enable_menu_item(MENU_CAPTURE_START);
    enable_menu_item(MENU_TRANSMIT_START);
    disable_menu_item(MENU_TRANSMIT_STOP);
    if (read_failed) show_alert(ALERT_READ_FAILED);  // the file was not sent to its end
}

void files_shutdown() {
    if (capture_active) stop_capture();
    if (transmit_active) {
        transmit_active = 0;
        tf_close(transfer_file.handle);
    }
}
